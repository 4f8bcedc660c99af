// A strip of lights: the n columns of texture row 5 side by side, each drawn as one rounded light
// inside its cell, transparent around it.
// Uniforms: 0 width, 1 height, 2 n (lights), 3 rows of the texture. Sampler 0: the strip texture.
// Colours leave premultiplied.
uniform float uniforms[4];
uniform sampler2D sampler0;
varying vec2 fragPos;

void main() {
  float lights = max(uniforms[2], 1.0);
  float cellWidth = uniforms[0] / lights;
  float column = clamp(floor(fragPos.x / cellWidth), 0.0, lights - 1.0);
  vec4 light = texture2D(sampler0, vec2((column + 0.5) / lights, 5.5 / uniforms[3]));
  // Distance to a rounded box filling 80 % of the cell, its corners as round as the box allows.
  vec2 halfSize = vec2(cellWidth, uniforms[1]) * 0.4;
  float radius = min(halfSize.x, halfSize.y);
  vec2 centre = vec2((column + 0.5) * cellWidth, uniforms[1] * 0.5);
  vec2 q = abs(fragPos - centre) - halfSize + radius;
  float distance = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
  float coverage = clamp(0.5 - distance, 0.0, 1.0) * light.a;
  gl_FragColor = vec4(light.rgb * coverage, coverage);
}
