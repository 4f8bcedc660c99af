/*
 * Builds the word lists of three languages and derives from each a table of token relevance. The
 * per-language functions fill the lists, withRelevance computes the table from them, and
 * registered() does this once and hands out the same result afterwards. The lexer reads keywords,
 * types and builtins, while detection reads only the table, so an edit to one of those three lists
 * changes both highlighting and detection.
 */
#include "kit/code_editor/code_editor_grammar.h"

namespace glowmere {

namespace {

// Empty parts are dropped, so a doubled space does no harm. Adjacent string literals are joined
// without a space, though, so a literal followed by another must end with one: without the space
// after log2, the list below would hold log2max in place of both words.
QStringList words(const char* list) {
  return QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Built during static initialisation, so registered() must first run after that.
const QStringList kShaderMath = words(
    "abs acos asin atan ceil clamp cos cross degrees distance dot exp exp2 floor fract length log log2 "
    "max min mix normalize pow radians reflect round sign sin smoothstep sqrt step tan");

CodeEditorGrammar wgsl() {
  CodeEditorGrammar grammar;
  grammar.key = QStringLiteral("wgsl");
  grammar.keywords = words(
      "alias break case const const_assert continue continuing default diagnostic discard else enable "
      "false fn for if let loop override requires return struct switch true var while");
  grammar.types = words(
      "bool f16 f32 i32 u32 vec2 vec3 vec4 vec2f vec3f vec4f vec2i vec3i vec4i vec2u vec3u vec4u "
      "mat2x2 mat2x3 mat2x4 mat3x2 mat3x3 mat3x4 mat4x2 mat4x3 mat4x4 mat2x2f mat3x3f mat4x4f array "
      "atomic ptr sampler sampler_comparison texture_1d texture_2d texture_2d_array texture_3d "
      "texture_cube texture_storage_2d");
  grammar.builtins =
      kShaderMath + words("atan2 fma saturate select textureSample textureLoad bitcast arrayLength");
  // Entries such as -> and @fragment are in none of the lists above and serve detection only.
  // Others, such as f32, repeat a word to raise its relevance from 1 to 3.
  grammar.distinctive = words(
      "fn -> @fragment @vertex @compute @group @binding @location @builtin @workgroup_size f32 i32 u32 "
      "vec2f vec3f vec4f vec2u vec2i mat4x4f array");
  return grammar;
}

CodeEditorGrammar glsl() {
  CodeEditorGrammar grammar;
  grammar.key = QStringLiteral("glsl");
  grammar.keywords = words(
      "attribute const uniform varying buffer shared coherent volatile restrict readonly writeonly "
      "layout centroid flat smooth noperspective patch sample break continue do for while switch case "
      "default if else subroutine in out inout true false invariant precise discard return struct "
      "precision highp mediump lowp");
  grammar.types = words(
      "void bool int uint float double vec2 vec3 vec4 ivec2 ivec3 ivec4 uvec2 uvec3 uvec4 bvec2 bvec3 "
      "bvec4 dvec2 dvec3 dvec4 mat2 mat3 mat4 mat2x2 mat2x3 mat2x4 mat3x2 mat3x3 mat3x4 mat4x2 mat4x3 "
      "mat4x4 sampler1D sampler2D sampler3D samplerCube sampler2DArray");
  grammar.builtins = kShaderMath + words(
                                       "mod inversesqrt texture texture2D texelFetch gl_FragCoord "
                                       "gl_FragColor gl_Position gl_PointSize gl_VertexID");
  grammar.distinctive = words(
      "#version #define #ifdef #ifndef #endif uniform varying precision highp mediump lowp layout void "
      "float ivec2 mat4 sampler2D gl_FragCoord gl_FragColor gl_Position texture2D");
  return grammar;
}

CodeEditorGrammar javascript() {
  CodeEditorGrammar grammar;
  grammar.key = QStringLiteral("javascript");
  grammar.keywords = words(
      "async await break case catch class const continue debugger default delete do else export "
      "extends finally for function if import in instanceof let new of return static super switch "
      "this throw try typeof var void while with yield true false null undefined NaN Infinity");
  // The types list stays empty for this grammar, and so does the lexer's second keyword set.
  grammar.builtins = words(
      "Array Boolean Date Error JSON Map Math Number Object Promise Set String Symbol console parseInt "
      "parseFloat isNaN");
  grammar.distinctive = words(
      "function => === !== null undefined this new typeof instanceof async await console Math JSON "
      "Array Object");
  return grammar;
}

CodeEditorGrammar withRelevance(CodeEditorGrammar grammar) {
  for (const QStringList* list : {&grammar.keywords, &grammar.types, &grammar.builtins}) {
    for (const QString& word : *list) grammar.relevanceTable.insert(word, 1);
  }
  // Must run after the loop above, because insert replaces an existing value. In GLSL, uniform is
  // stored as 1 for being a keyword and then as 3; in the opposite order it would end at 1.
  for (const QString& word : grammar.distinctive) {
    grammar.relevanceTable.insert(word, CodeEditorGrammar::kDistinctiveRelevance);
  }
  return grammar;
}

}  // namespace

const QList<CodeEditorGrammar>& CodeEditorGrammar::registered() {
  // Initialised on the first call and kept until the program ends, so callers may hold the
  // reference.
  static const QList<CodeEditorGrammar> grammars{withRelevance(wgsl()), withRelevance(glsl()),
                                                 withRelevance(javascript())};
  return grammars;
}

}  // namespace glowmere
