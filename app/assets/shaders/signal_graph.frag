// The recent audio signal: the four bands of the level series as translucent areas rising from
// the bottom (low band first), and each frame with a beat as a white column.
// Uniforms: 0 width, 1 height, 2 frames per series, 3 level series, 4 beat series, 5 number of
// series. Sampler 0: the 8192 x 1 signal texture. Colours leave premultiplied.
uniform float uniforms[6];
uniform sampler2D sampler0;
varying vec2 fragPos;

vec4 texelOf(float series, float frame) {
  float frames = uniforms[2];
  return texture2D(sampler0, vec2((series * frames + frame + 0.5) / (frames * uniforms[5]), 0.5));
}

vec4 over(vec4 below, float value, vec3 colour, float alpha) {
  if (uniforms[1] - fragPos.y > value * uniforms[1]) return below;
  return vec4(colour * alpha, alpha) + below * (1.0 - alpha);
}

void main() {
  float frames = uniforms[2];
  float frame = clamp(floor(fragPos.x / uniforms[0] * frames), 0.0, frames - 1.0);
  // Beat marks are the byte 1.
  if (texelOf(uniforms[4], frame).r * 255.0 > 0.5) {
    gl_FragColor = vec4(1.0);
    return;
  }
  vec4 level = texelOf(uniforms[3], frame);
  vec4 colour = vec4(0.0);
  colour = over(colour, level.a, vec3(0.67, 0.28, 0.74), 0.35);
  colour = over(colour, level.b, vec3(1.0, 0.65, 0.15), 0.35);
  colour = over(colour, level.g, vec3(0.40, 0.73, 0.42), 0.35);
  colour = over(colour, level.r, vec3(0.15, 0.78, 0.85), 0.35);
  gl_FragColor = colour;
}
