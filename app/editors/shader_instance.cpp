#include "editors/shader_instance.h"

#include <QFile>

#include <stdexcept>

// The shader assets live in a resource of this static library, registered on first use.
static void registerShaderResource() {
  Q_INIT_RESOURCE(shaders);
}

namespace glowmere {

std::shared_ptr<const ShaderAsset> loadShaderAsset(const QString& folder, const QString& name,
                                                   std::size_t uniformCount) {
  static const bool registered = (registerShaderResource(), true);
  (void)registered;
  const QString path = folder + QLatin1Char('/') + name;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error("Cannot load the shader asset " + path.toStdString() + ": " +
                             file.errorString().toStdString());
  }
  return std::make_shared<const ShaderAsset>(ShaderAsset{path, file.readAll(), uniformCount});
}

}  // namespace glowmere
