#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

namespace glowmere {

// A fragment shader program as read from the application's assets: its asset path and source.
struct ShaderAsset {
  QString path;
  QByteArray source;
  // How many floats its uniform array holds.
  std::size_t uniformCount = 0;
};

// Reads "<folder>/<name>" from the assets; throws std::runtime_error when it cannot be read.
std::shared_ptr<const ShaderAsset> loadShaderAsset(const QString& folder, const QString& name,
                                                   std::size_t uniformCount);

// One use of a shader program: the values of its float uniforms (uniform i is element i of the
// program's one float array) and the image bound to its sampler 0. Plain data; a painter compiles
// the program and uploads the image.
class ShaderInstance {
 public:
  explicit ShaderInstance(std::shared_ptr<const ShaderAsset> asset)
      : asset_(std::move(asset)), uniforms_(asset_->uniformCount, 0.0f) {}

  const ShaderAsset& asset() const { return *asset_; }
  const std::vector<float>& uniforms() const { return uniforms_; }
  void setFloat(std::size_t index, float value) { uniforms_.at(index) = value; }

  const QImage& image() const { return image_; }
  void setImageSampler(const QImage& image) { image_ = image; }

 private:
  std::shared_ptr<const ShaderAsset> asset_;
  std::vector<float> uniforms_;
  QImage image_;
};

}  // namespace glowmere
