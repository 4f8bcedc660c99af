// The JavaScript effect of the stand-in's preview benchmark: a wave of the colour parameter moving
// along the strip, brightened on the beat. The benchmark and its node peer run this same file.
function render(light, lightCount, time) {
  var position = light / lightCount;
  var wave = 0.5 + 0.5 * Math.sin(2 * Math.PI * (position - time * params.speed));
  var level = wave * (0.6 + 0.4 * signal.beat);
  var color = params.color;
  return [color[0] * level, color[1] * level, color[2] * level];
}
