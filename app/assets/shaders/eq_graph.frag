// The history of one equaliser band: column x shows frame floor(x / width * frames) of the chosen
// series, filled from the bottom up to the band's value in the theme colour at 60 % opacity.
// Uniforms: 0 width, 1 height, 2 frames per series, 3 band (0 = R high ... 3 = A low), 4 series,
// 5 number of series. Sampler 0: the 8192 x 1 signal texture. Colours leave premultiplied.
uniform float uniforms[6];
uniform sampler2D sampler0;
varying vec2 fragPos;

float band(vec4 texel, float index) {
  if (index < 0.5) return texel.r;
  if (index < 1.5) return texel.g;
  if (index < 2.5) return texel.b;
  return texel.a;
}

void main() {
  float frames = uniforms[2];
  float frame = clamp(floor(fragPos.x / uniforms[0] * frames), 0.0, frames - 1.0);
  float pixel = uniforms[4] * frames + frame;
  vec4 texel = texture2D(sampler0, vec2((pixel + 0.5) / (frames * uniforms[5]), 0.5));
  float value = band(texel, uniforms[3]);
  if (uniforms[1] - fragPos.y > value * uniforms[1]) discard;
  gl_FragColor = vec4(vec3(156.0, 39.0, 176.0) / 255.0 * 0.6, 0.6);
}
