/*
 * Builds argument trees in the memory layout the app passes to the engine and compares each reply,
 * written out as text, with an expected text. Encoder functions build the pieces, and constants
 * beside many of them hold the text a piece must come back as; larger pieces nest smaller ones,
 * and their constants are joined the same way. The table in rows() pairs a tree with its kind and
 * text, echo() sends one tree across the bridge, and typed() renders the reply. A value changed in
 * an encoder therefore needs the same change in its constant. Separate tests cover scalars passed
 * without a tree, refused texts and enums.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "bridge/api/effect.h"
#include "bridge/api/fixture.h"
#include "bridge/api/onboarding.h"
#include "bridge/api/ui.h"
#include "bridge/overloaded.h"
#include "bridge/stand_in_fixture.h"

// Every kind of argument value encoded by the app, read back by the engine stand-in and echoed in
// its reply form. The stand-in takes each tree over and frees it; the sanitizer build reports
// anything it leaves behind.
namespace glowmere::engine {
namespace {

using testing::awaitTask;
using testing::failureMessage;
using P = LumenLibApiImplPlatform;

// The reply form with its kinds: i integer, r real, b truth value, s"text", null, [list].
QString typed(const WireValue& value) {
  // The marks keep types apart where the digits agree: an integer 1 gives i1, a real 1 gives r1
  // and true gives b1, so a value that returns with the wrong type fails the comparison. A
  // TypedList gives only a fixed word that no expected text contains, so a reply in that form
  // fails too.
  return std::visit(Overloaded{
                        [](std::monostate) { return QStringLiteral("null"); },
                        [](bool flag) { return flag ? QStringLiteral("b1") : QStringLiteral("b0"); },
                        [](std::int64_t number) { return QStringLiteral("i%1").arg(number); },
                        [](double number) {
                          // The shortest form is the fewest digits that read back as the same
                          // double. A value that passed through 32 bits therefore shows its
                          // rounding: 0.1 returns as r0.10000000149011612, while 0.5, which is
                          // exact in binary, stays r0.5.
                          return QStringLiteral("r") +
                                 QString::number(number, 'g', QLocale::FloatingPointShortest);
                        },
                        [](const QString& text) { return QStringLiteral("s\"%1\"").arg(text); },
                        [](const WireList& list) {
                          // Elements are rendered by recursion, so records, unions and maps nested
                          // to any depth come out as nested brackets. An empty list joins no parts
                          // and gives [], which stays distinct from null.
                          QStringList parts;
                          for (const WireValue& element : list) {
                            parts << typed(element);
                          }
                          return QStringLiteral("[%1]").arg(parts.join(QStringLiteral(", ")));
                        },
                        [](const TypedList&) { return QStringLiteral("typed"); },
                    },
                    value.data);
}

// Argument trees of every record, list and box, built with the encoders as a module would.
wire_cst_rgb_color* rgb(P& p, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // The 0 only fills the value parameter of encodeBox; the callback ignores it and takes the three
  // levels from its captures. Other single-record encoders below do the same.
  return p.encodeBox(&LumenLibWire::cst_new_box_autoadd_rgb_color, 0, [&](int, wire_cst_rgb_color& color) {
    color.r = r;
    color.g = g;
    color.b = b;
  });
}

// The member order is also the order in the reply, so Modifier{0.5, std::nullopt, -10} comes back
// as [r0.5, null, r-10].
struct Modifier {
  std::optional<double> value, saturation, hue;
};

// Each shift is a box of its own behind a pointer, which is how an absent one can be told from a
// shift of 0.
wire_cst_color_modifier* modifier(P& p, const Modifier& m) {
  return p.encodeBox(&LumenLibWire::cst_new_box_autoadd_color_modifier, m,
                     [&p](const Modifier& in, wire_cst_color_modifier& out) {
                       out.value = p.cst_encode_opt_box_autoadd_f_32(in.value);
                       out.saturation = p.cst_encode_opt_box_autoadd_f_32(in.saturation);
                       out.hue = p.cst_encode_opt_box_autoadd_f_32(in.hue);
                     });
}

// The modifier is a nested box. Without one the pointer must be set to null explicitly, and the
// reply shows it: role 6 alone gives [i6, null].
wire_cst_color_reference* reference(P& p, std::int32_t role, const std::optional<Modifier>& m) {
  return p.encodeBox(&LumenLibWire::cst_new_box_autoadd_color_reference, role,
                     [&](std::int32_t in, wire_cst_color_reference& out) {
                       out.role = in;
                       out.modifier = m ? modifier(p, *m) : nullptr;
                     });
}

// The tag tells the reader which member of the kind union is valid, so the two must be set as a
// pair. The fill functions write into a structure the caller provides, which lets the same code
// serve a box, a list element or an inline field.
void fillRgbColor(P& p, wire_cst_effect_color& color) {
  color.tag = WIRE_EFFECT_COLOR_RGB_COLOR;
  color.kind.RgbColor.field0 = rgb(p, 4, 5, 6);
}

// Only the last shift is present, which checks that absent ones keep their places: [null, null,
// r30.5]. The value 30.5 is exact in 32 bits, so it returns without rounding digits.
void fillReferenceColor(P& p, wire_cst_effect_color& color) {
  color.tag = WIRE_EFFECT_COLOR_COLOR_REFERENCE;
  color.kind.ColorReference.field0 = reference(p, 2, Modifier{std::nullopt, std::nullopt, 30.5});
}

// A union is written as a list with its tag first and the fields of the chosen variant after it.
// Here tag 0 is followed by the boxed colour [i4, i5, i6].
const QString kRgbColor = "[i0, [i4, i5, i6]]";
const QString kReferenceColor = "[i1, [i2, [null, null, r30.5]]]";

// The integers are not sent. They only make encodeList run the callback once per element and tell
// it which variant to fill.
wire_cst_list_effect_color* palette(P& p) {
  return p.encodeList(&LumenLibWire::cst_new_list_effect_color, std::vector<int>{0, 1},
                      [&p](int which, wire_cst_effect_color& color) {
                        which == 0 ? fillRgbColor(p, color) : fillReferenceColor(p, color);
                      });
}

// Strings at namespace scope are initialised in the order of their definitions within the file, so
// a constant must stand below the ones it is joined from. Moved above them, it would read strings
// not yet constructed.
const QString kPalette = "[" + kRgbColor + ", " + kReferenceColor + "]";

// The keys 3 and 0 are deliberately out of ascending order: a map that got sorted on the way would
// return 0 first and fail against kRoles. The level fills all three channels, so 9 becomes [i9,
// i9, i9].
wire_cst_list_record_color_role_rgb_color* roles(P& p) {
  const std::vector<std::pair<std::int32_t, std::uint8_t>> entries{{3, 1}, {0, 9}};
  return p.encodeMap(&LumenLibWire::cst_new_list_record_color_role_rgb_color, entries,
                     [](std::int32_t role, std::uint8_t level, wire_cst_record_color_role_rgb_color& entry) {
                       entry.field0 = role;
                       entry.field1 = {level, level, level};
                     });
}

const QString kRoles = "[[i3, [i1, i1, i1]], [i0, [i9, i9, i9]]]";

// Fills a scheme in place, which serves both the boxed scheme and the scene, whose scheme is an
// inline field with no box of its own.
void fillScheme(P& p, wire_cst_effect_color_scheme& scheme) {
  scheme.id = p.cst_encode_String("s1");
  scheme.name = p.cst_encode_String("Warm");
  scheme.roles = roles(p);
}

const QString kScheme = "[s\"s1\", s\"Warm\", " + kRoles + "]";

// The list values 0 to 4 are themselves the tags, so each element becomes a different variant and
// the reply shows them in that order.
wire_cst_list_effect_parameter* parameters(P& p) {
  return p.encodeList(&LumenLibWire::cst_new_list_effect_parameter, std::vector<int>{0, 1, 2, 3, 4},
                      [&p](int tag, wire_cst_effect_parameter& parameter) {
                        parameter.tag = tag;
                        switch (tag) {
                          case WIRE_EFFECT_PARAMETER_COLOR:
                            parameter.kind.Color.name = p.cst_encode_String("c");
                            // The colour is a box inside the union here, while the palette below
                            // holds a list whose elements are the colour structures themselves.
                            // Both are filled by fillRgbColor.
                            parameter.kind.Color.value =
                                p.encodeBox(&LumenLibWire::cst_new_box_autoadd_effect_color, 0,
                                            [&p](int, wire_cst_effect_color& c) { fillRgbColor(p, c); });
                            break;
                          case WIRE_EFFECT_PARAMETER_PALETTE:
                            parameter.kind.Palette.name = p.cst_encode_String("p");
                            parameter.kind.Palette.colors = palette(p);
                            break;
                          case WIRE_EFFECT_PARAMETER_FLOAT:
                            // The reals are narrowed to 32 bits: 0.1 becomes the nearest such
                            // value, 0.10000000149011612, while 0 and 1 are exact.
                            parameter.kind.Float = {p.cst_encode_String("f"), P::cst_encode_f_32(0.1),
                                                    P::cst_encode_f_32(0), P::cst_encode_f_32(1)};
                            break;
                          case WIRE_EFFECT_PARAMETER_INTEGER:
                            // Narrowing to 32 bits keeps the low half: 2^32 + 5 loses its upper
                            // bit and arrives as 5. The values -1 and 7 fit and are unchanged.
                            parameter.kind.Integer = {p.cst_encode_String("n"),
                                                      P::cst_encode_i_32((std::int64_t{1} << 32) + 5),
                                                      P::cst_encode_i_32(-1), P::cst_encode_i_32(7)};
                            break;
                          default:
                            // Reached by tag 4 alone, the one value in the list above that has no
                            // case of its own.
                            parameter.kind.Boolean.name = p.cst_encode_String("b");
                            parameter.kind.Boolean.value = true;
                            break;
                        }
                      });
}

const QString kParameters =
    "[[i0, s\"c\", " + kRgbColor + "], [i1, s\"p\", " + kPalette +
    "], [i2, s\"f\", r0.10000000149011612, r0, r1], [i3, s\"n\", i5, i-1, i7], [i4, s\"b\", b1]]";

// The absent embedded_from must still take its place, as null between the id and the name, or the
// fields after it would shift in the reply.
wire_cst_effect* effect(P& p) {
  return p.encodeBox(&LumenLibWire::cst_new_box_autoadd_effect, 0, [&p](int, wire_cst_effect& e) {
    e.id = p.cst_encode_String("e1");
    e.embedded_from = p.cst_encode_opt_String(std::nullopt);
    e.name = p.cst_encode_String("Glow");
    e.runtime = 1;
    e.source = p.cst_encode_String("fn main() {}");
    e.parameters = parameters(p);
  });
}

const QString kEffect = "[s\"e1\", null, s\"Glow\", i1, s\"fn main() {}\", " + kParameters + "]";

// The three keys cover an interpolation with no fields, with one and with two. Their times run 0,
// 1, 0.5, so the reply also shows that keys are passed on in the given order and not sorted by
// time.
wire_cst_list_key* keys(P& p) {
  return p.encodeList(&LumenLibWire::cst_new_list_key, std::vector<int>{0, 1, 2},
                      [](int i, wire_cst_key& key) {
                        if (i == 0) {
                          // A variant without fields is written as its tag alone, so this key
                          // returns as [r0, r0, [i1]].
                          key = {0, 0, {WIRE_INTERPOLATION_LINEAR, {}}};
                        } else if (i == 1) {
                          key.t = 1;
                          key.value = 0.5;
                          key.interpolation.tag = WIRE_INTERPOLATION_BEZIER;
                          key.interpolation.kind.Bezier.field0 = 0.5;
                        } else {
                          // All the fractions in these keys are sums of powers of two, so they
                          // survive 32-bit storage and the expected text needs no rounding digits.
                          key.t = 0.5;
                          key.value = 0.25;
                          key.interpolation.tag = WIRE_INTERPOLATION_STROKE_BEZIER;
                          key.interpolation.kind.StrokeBezier = {0.125, 0.75};
                        }
                      });
}

const QString kKeys = "[[r0, r0, [i1]], [r1, r0.5, [i4, r0.5]], [r0.5, r0.25, [i5, r0.125, r0.75]]]";

// Curve, parameters and binding are stored inline in the transform, without boxes. The six
// band-pass numbers all differ, so two fields exchanged on either side would show in the reply.
wire_cst_list_layer_transform* transforms(P& p) {
  return p.encodeList(&LumenLibWire::cst_new_list_layer_transform, std::vector<int>{0},
                      [&p](int, wire_cst_layer_transform& transform) {
                        transform.curve.field0 = keys(p);
                        transform.curve_parameters.tag = WIRE_CURVE_PARAMETERS_BAND_PASS;
                        transform.curve_parameters.kind.BandPass = {1, 2, 3, 4, 5, 6};
                        transform.binding.tag = WIRE_BINDING_EQ_LOW;
                        transform.binding.kind.EqLow.field0 = 3;
                        transform.target = 3;
                      });
}

// The curve is a record whose single field is the key list, which is why kKeys gets a further pair
// of brackets here.
const QString kTransforms = "[[[" + kKeys + "], [i3, r1, r2, r3, r4, r5, r6], [i5, i3], i3]]";

// The first layer is full and the second is bare, which puts a null box and an empty list side by
// side in one record: the missing effect returns as null, the missing transforms as [].
wire_cst_list_layer* layers(P& p) {
  return p.encodeList(&LumenLibWire::cst_new_list_layer, std::vector<int>{0, 1},
                      [&p](int i, wire_cst_layer& layer) {
                        layer.name = p.cst_encode_String(i == 0 ? "Base" : "Empty");
                        layer.effect = i == 0 ? effect(p) : nullptr;
                        // The second layer gets a real list of length zero rather than a null
                        // pointer. Its callback has nothing to fill and exists only to satisfy
                        // encodeList.
                        layer.transforms = i == 0 ? transforms(p)
                                                  : p.encodeList(&LumenLibWire::cst_new_list_layer_transform,
                                                                 std::vector<int>{}, [](int, auto&) {});
                        layer.blend = i == 0 ? 2 : 0;
                      });
}

const QString kLayers = "[[s\"Base\", " + kEffect + ", " + kTransforms + ", i2], [s\"Empty\", null, [], i0]]";

// Scene and fixture ids are parameters because they depend on where the mix is used: the library
// mix passes neither, and a mix in a scene's map passes both.
void fillMix(P& p, wire_cst_effect_mix& mix, std::optional<std::int64_t> scene,
             std::optional<QString> fixture) {
  mix.id = p.cst_encode_String("m1");
  mix.name = p.cst_encode_String("Mix");
  mix.layers = layers(p);
  mix.scene_id = p.cst_encode_opt_box_autoadd_i_64(scene);
  mix.fixture_id = p.cst_encode_opt_String(fixture);
}

// Has no enclosing brackets, since the two ids that follow differ by use. Whoever joins it adds
// the brackets and those ids, such as null, null for the library mix.
const QString kMixHead = "s\"m1\", s\"Mix\", " + kLayers;

// Brightness and on-state are derived from whether a mix is present, so the two entries differ in
// every field: f1 without a mix gives [null, r0.5, b1], f2 with m1 gives [s"m1", r1, b0].
wire_cst_list_record_string_fixture_state* fixtureStates(P& p) {
  const std::vector<std::pair<QString, std::optional<QString>>> entries{{"f1", std::nullopt}, {"f2", "m1"}};
  return p.encodeMap(&LumenLibWire::cst_new_list_record_string_fixture_state, entries,
                     [&p](const QString& fixture, const std::optional<QString>& mix,
                          wire_cst_record_string_fixture_state& entry) {
                       entry.field0 = p.cst_encode_String(fixture);
                       entry.field1.effect_mix_id = p.cst_encode_opt_String(mix);
                       entry.field1.brightness = P::cst_encode_f_32(mix ? 1.0 : 0.5);
                       entry.field1.is_on = !mix;
                     });
}

const QString kFixtureStates = "[[s\"f1\", [null, r0.5, b1]], [s\"f2\", [s\"m1\", r1, b0]]]";

// The pair's second half is only the scene id; the mix is filled around it. The map key is also
// passed as the mix's fixture id, so f1 appears both before the mix and at its end.
wire_cst_list_record_string_effect_mix* sceneMixes(P& p) {
  const std::vector<std::pair<QString, std::int64_t>> entries{{"f1", 42}};
  return p.encodeMap(
      &LumenLibWire::cst_new_list_record_string_effect_mix, entries,
      [&p](const QString& fixture, std::int64_t scene, wire_cst_record_string_effect_mix& entry) {
        entry.field0 = p.cst_encode_String(fixture);
        fillMix(p, entry.field1, scene, fixture);
      });
}

const QString kSceneMixes = "[[s\"f1\", [" + kMixHead + ", i42, s\"f1\"]]]";

// The id is a union of text (tag 0) and number (tag 1). The largest unsigned 64-bit number has all
// bits set, and a WireValue holds integers as signed 64-bit values, so it reads back as i-1.
void fillPort(P& p, wire_cst_midi_port_id& port, bool numbered) {
  port.name = p.cst_encode_String("Pads");
  if (numbered) {
    port.unique_id.tag = WIRE_MIDI_PORT_UNIQUE_ID_NUMBER;
    port.unique_id.kind.Number.field0 = P::cst_encode_u_64(std::numeric_limits<std::uint64_t>::max());
  } else {
    port.unique_id.tag = WIRE_MIDI_PORT_UNIQUE_ID_STRING;
    port.unique_id.kind.String.field0 = p.cst_encode_String("usb-1");
  }
}

// The number 200 is above 127, so it would return as -56 if it were read as a signed byte on the
// way.
void fillEvent(P& p, wire_cst_midi_event& event) {
  fillPort(p, event.port, false);
  event.channel = 9;
  event.number = 200;
}

const QString kEvent = "[[s\"Pads\", [i0, s\"usb-1\"]], i9, i200]";

// The rectangles are inline records of unsigned 64-bit numbers. The largest one, used as the first
// member of fixture_rect, keeps its bits and reads as i-1 in the signed reply, while small values
// look the same either way.
wire_cst_list_mapped_device* mappedDevices(P& p) {
  return p.encodeList(
      &LumenLibWire::cst_new_list_mapped_device, std::vector<int>{0, 1},
      [&p](int i, wire_cst_mapped_device& device) {
        device.device_id = p.cst_encode_String(i == 0 ? "d1" : "d2");
        device.device_rect = {0, 0, 10, 1};
        device.fixture_rect = {P::cst_encode_u_64(std::numeric_limits<std::uint64_t>::max()), 1, 2, 3};
        device.reversed = i == 1;
        device.second_flag = i == 1;
      });
}

const QString kMappedDevices =
    "[[s\"d1\", [i0, i0, i10, i1], [i-1, i1, i2, i3], b0, b0], [s\"d2\", [i0, i0, i10, i1], [i-1, i1, i2, "
    "i3], b1, b1]]";

// Writes in place because the fixture is used twice: in a box of its own and inline in a strip
// fixture, where kFixture appears with one more pair of brackets.
void fillFixture(P& p, wire_cst_fixture& fixture) {
  fixture.id = p.cst_encode_String("fx");
  fixture.name = p.cst_encode_String("Strip");
  fixture.width = P::cst_encode_u_64(std::numeric_limits<std::uint64_t>::max());
  fixture.height = 1;
  fixture.mapped_devices = mappedDevices(p);
}

const QString kFixture = "[s\"fx\", s\"Strip\", i-1, i1, " + kMappedDevices + "]";

// The port is the largest unsigned 16-bit number. It returns as i65535, not i-1, because it is
// widened as unsigned into the reply's 64 bits.
void fillAddress(P& p, wire_cst_fixture_address& address) {
  address.address_id = p.cst_encode_String("a");
  address.name = p.cst_encode_String("Shelf");
  address.host_text = p.cst_encode_String("shelf.local");
  address.ip_address = p.cst_encode_String("192.0.2.7");
  address.port = 65535;
}

struct Row {
  const char* name;
  std::int32_t kind;
  std::function<void*(P&)> build;
  QString expected;
};

// Turns a function that fills a structure into a Row's build function, which allocates the box,
// fills it and returns it as an untyped pointer. The allocator and the fill function are captured
// by value, since the returned function runs after this call has ended.
template <typename Box, typename Fill>
std::function<void*(P&)> box(P::BoxAllocator<Box> allocator, Fill fill) {
  return [allocator, fill](P& p) -> void* {
    return p.encodeBox(allocator, 0, [&p, &fill](int, Box& value) { fill(p, value); });
  };
}

// The build functions run after this function has returned, so they capture min64 by value. A text
// sent as the whole argument is read as a byte list: é! gives [i195, i169, i33], as é takes two
// bytes in UTF-8. Texts inside records come back as texts.
std::vector<Row> rows() {
  const std::int64_t min64 = std::numeric_limits<std::int64_t>::min();
  return {
      {"the empty text is a list of no bytes", LUMEN_WIRE_LIST_PRIM_U_8_STRICT,
       [](P& p) -> void* { return p.cst_encode_String(""); }, "[]"},
      {"a text is its UTF-8 bytes", LUMEN_WIRE_LIST_PRIM_U_8_STRICT,
       [](P& p) -> void* { return p.cst_encode_String(QStringLiteral("é!")); }, "[i195, i169, i33]"},
      {"bytes are copied", LUMEN_WIRE_LIST_PRIM_U_8_STRICT,
       [](P& p) -> void* { return p.cst_encode_list_prim_u_8_strict(QByteArray("\x00\xff", 2)); },
       "[i0, i255]"},
      {"a list of texts", LUMEN_WIRE_LIST_STRING,
       [](P& p) -> void* {
         // The empty text in the middle must stay an element of its own, neither dropped nor
         // turned into null.
         return p.cst_encode_list_String({"a", "", QStringLiteral("ü")});
       },
       QStringLiteral("[s\"a\", s\"\", s\"ü\"]")},
      {"a list of 64-bit integers", LUMEN_WIRE_LIST_PRIM_I_64_STRICT,
       [min64](P& p) -> void* {
         // The smallest 64-bit integer checks that the full width is kept: any pass through a
         // narrower integer or a double's rounding to text would change the expected digits.
         return p.cst_encode_list_prim_i_64_strict({min64, 0, 7});
       },
       "[i-9223372036854775808, i0, i7]"},
      {"a present optional 64-bit integer of 0 is a box, not null", LUMEN_WIRE_BOX_I_64,
       [](P& p) -> void* { return p.cst_encode_opt_box_autoadd_i_64(0); }, "i0"},
      {"an absent optional 64-bit integer is null", LUMEN_WIRE_BOX_I_64,
       [](P& p) -> void* { return p.cst_encode_opt_box_autoadd_i_64(std::nullopt); }, "null"},
      {"a 32-bit real box holds the nearest 32-bit real", LUMEN_WIRE_BOX_F_32,
       [](P& p) -> void* { return p.cst_encode_box_autoadd_f_32(1280.3); }, "r1280.300048828125"},
      {"an RGB colour", LUMEN_WIRE_BOX_RGB_COLOR, [](P& p) -> void* { return rgb(p, 1, 2, 255); },
       "[i1, i2, i255]"},
      {"a colour modifier with an absent shift", LUMEN_WIRE_BOX_COLOR_MODIFIER,
       [](P& p) -> void* {
         return modifier(p, Modifier{0.5, std::nullopt, -10});
       },
       "[r0.5, null, r-10]"},
      {"a colour reference without modifier", LUMEN_WIRE_BOX_COLOR_REFERENCE,
       [](P& p) -> void* { return reference(p, 6, std::nullopt); }, "[i6, null]"},
      {"a union whose variant holds a box", LUMEN_WIRE_BOX_EFFECT_COLOR,
       box(&LumenLibWire::cst_new_box_autoadd_effect_color, fillReferenceColor), kReferenceColor},
      {"a list of union structures", LUMEN_WIRE_LIST_EFFECT_COLOR, [](P& p) -> void* { return palette(p); },
       kPalette},
      {"a map is its pairs in insertion order", LUMEN_WIRE_LIST_RECORD_COLOR_ROLE_RGB_COLOR,
       [](P& p) -> void* { return roles(p); }, kRoles},
      {"a colour scheme", LUMEN_WIRE_BOX_EFFECT_COLOR_SCHEME,
       box(&LumenLibWire::cst_new_box_autoadd_effect_color_scheme, fillScheme), kScheme},
      {"effect parameters of every variant, with the 32-bit rules", LUMEN_WIRE_LIST_EFFECT_PARAMETER,
       [](P& p) -> void* { return parameters(p); }, kParameters},
      {"an effect without embeddedFrom", LUMEN_WIRE_BOX_EFFECT, [](P& p) -> void* { return effect(p); },
       kEffect},
      {"an effect item: date-times in any zone are microseconds since the epoch", LUMEN_WIRE_BOX_EFFECT_ITEM,
       box(&LumenLibWire::cst_new_box_autoadd_effect_item,
           [](P& p, wire_cst_effect_item& item) {
             // 1500 milliseconds are 1500000 microseconds. The second time is the same instant
             // shown five hours behind UTC, so both must give the same number; encoding the local
             // clock reading would make them differ by five hours.
             const QDateTime utc = QDateTime::fromMSecsSinceEpoch(1500, QTimeZone::utc());
             item.id = p.cst_encode_String("i1");
             item.name = p.cst_encode_String("Item");
             item.flag = true;
             item.first_time = P::cst_encode_Chrono_Utc(utc);
             item.second_time = P::cst_encode_Chrono_Utc(utc.toOffsetFromUtc(-5 * 3600));
           }),
       "[s\"i1\", s\"Item\", b1, i1500000, i1500000]"},
      {"curve keys with their interpolations", LUMEN_WIRE_LIST_KEY, [](P& p) -> void* { return keys(p); },
       kKeys},
      {"a curve", LUMEN_WIRE_BOX_CURVE,
       box(&LumenLibWire::cst_new_box_autoadd_curve,
           [](P& p, wire_cst_curve& curve) { curve.field0 = keys(p); }),
       "[" + kKeys + "]"},
      {"a union variant without fields writes only its tag", LUMEN_WIRE_BOX_CURVE_PARAMETERS,
       box(&LumenLibWire::cst_new_box_autoadd_curve_parameters,
           [](P&, wire_cst_curve_parameters& parameters) { parameters.tag = WIRE_CURVE_PARAMETERS_CUSTOM; }),
       "[i0]"},
      {"layer transforms with inline unions", LUMEN_WIRE_LIST_LAYER_TRANSFORM,
       [](P& p) -> void* { return transforms(p); }, kTransforms},
      {"layers with and without an effect", LUMEN_WIRE_LIST_LAYER, [](P& p) -> void* { return layers(p); },
       kLayers},
      {"a library effect mix", LUMEN_WIRE_BOX_EFFECT_MIX,
       box(&LumenLibWire::cst_new_box_autoadd_effect_mix,
           [](P& p, wire_cst_effect_mix& mix) { fillMix(p, mix, std::nullopt, std::nullopt); }),
       "[" + kMixHead + ", null, null]"},
      {"an effect mix item", LUMEN_WIRE_BOX_EFFECT_MIX_ITEM,
       box(&LumenLibWire::cst_new_box_autoadd_effect_mix_item,
           [](P& p, wire_cst_effect_mix_item& item) {
             item.id = p.cst_encode_String("m1");
             item.name = p.cst_encode_String("Mix");
             // These two times are plain integers, not converted from a date, and -1 must keep its
             // sign.
             item.first_time = -1;
             item.second_time = 2;
           }),
       "[s\"m1\", s\"Mix\", i-1, i2]"},
      {"an audio configuration with its channels", LUMEN_WIRE_BOX_AUDIO_CONFIG,
       box(&LumenLibWire::cst_new_box_autoadd_audio_config,
           [](P& p, wire_cst_audio_config& config) {
             // The flag is derived from the name, so L returns as b0 and R as b1, which shows that
             // each flag stays with its own channel.
             config.id = p.cst_encode_String("in");
             config.name = p.cst_encode_String("Line in");
             config.channels = p.encodeList(&LumenLibWire::cst_new_list_channel, QStringList{"L", "R"},
                                            [&p](const QString& name, wire_cst_channel& channel) {
                                              channel.name = p.cst_encode_String(name);
                                              channel.enabled = name == "R";
                                            });
           }),
       "[s\"in\", s\"Line in\", [[s\"L\", b0], [s\"R\", b1]]]"},
      {"an empty channel list", LUMEN_WIRE_LIST_CHANNEL,
       [](P& p) -> void* {
         return p.encodeList(&LumenLibWire::cst_new_list_channel, QStringList{},
                             [](const QString&, auto&) {});
       },
       "[]"},
      {"a map of fixture states", LUMEN_WIRE_LIST_RECORD_STRING_FIXTURE_STATE,
       [](P& p) -> void* { return fixtureStates(p); }, kFixtureStates},
      {"a map of effect mixes", LUMEN_WIRE_LIST_RECORD_STRING_EFFECT_MIX,
       [](P& p) -> void* { return sceneMixes(p); }, kSceneMixes},
      {"a scene with its maps and its inline colour scheme", LUMEN_WIRE_BOX_SCENE,
       box(&LumenLibWire::cst_new_box_autoadd_scene,
           [min64](P& p, wire_cst_scene& scene) {
             // Combines the map encoders with an inline scheme, so the expected text is joined
             // from their constants. The id is the smallest 64-bit integer and must return with
             // all its digits.
             scene.id = min64;
             scene.name = p.cst_encode_String("Evening");
             scene.fixtures = fixtureStates(p);
             scene.effect_mixes = sceneMixes(p);
             fillScheme(p, scene.color_scheme);
           }),
       "[i-9223372036854775808, s\"Evening\", " + kFixtureStates + ", " + kSceneMixes + ", " + kScheme + "]"},
      {"a MIDI port numbered by an unsigned 64-bit id", LUMEN_WIRE_BOX_MIDI_PORT_ID,
       box(&LumenLibWire::cst_new_box_autoadd_midi_port_id,
           [](P& p, wire_cst_midi_port_id& port) { fillPort(p, port, true); }),
       "[s\"Pads\", [i1, i-1]]"},
      {"a MIDI event", LUMEN_WIRE_BOX_MIDI_EVENT,
       box(&LumenLibWire::cst_new_box_autoadd_midi_event, fillEvent), kEvent},
      {"a MIDI binding", LUMEN_WIRE_BOX_MIDI_BINDING,
       box(&LumenLibWire::cst_new_box_autoadd_midi_binding,
           [](P& p, wire_cst_midi_binding& binding) {
             // The event is filled inline, and the action is a union whose tag 0 is followed by
             // the scene id, giving [i0, i77].
             fillEvent(p, binding.event);
             binding.action.tag = WIRE_MIDI_ACTION_ACTIVATE_SCENE;
             binding.action.kind.ActivateScene.field0 = 77;
           }),
       "[" + kEvent + ", [i0, i77]]"},
      {"mapped devices with unsigned 64-bit rectangles", LUMEN_WIRE_LIST_MAPPED_DEVICE,
       [](P& p) -> void* { return mappedDevices(p); }, kMappedDevices},
      {"a fixture", LUMEN_WIRE_BOX_FIXTURE, box(&LumenLibWire::cst_new_box_autoadd_fixture, fillFixture),
       kFixture},
      {"a strip fixture holds its fixture inline", LUMEN_WIRE_BOX_STRIP_FIXTURE,
       box(&LumenLibWire::cst_new_box_autoadd_strip_fixture,
           [](P& p, wire_cst_strip_fixture& strip) { fillFixture(p, strip.fixture); }),
       "[" + kFixture + "]"},
      {"a device whose warning list is empty", LUMEN_WIRE_BOX_FIXTURE_DEVICE,
       box(&LumenLibWire::cst_new_box_autoadd_fixture_device,
           [](P& p, wire_cst_fixture_device& device) {
             // The warning variant holds an empty list, so the health comes back as [i2, []] and
             // differs from a variant without fields, which would be its tag alone. The empty
             // detail text likewise returns as s"" and not as null. The brightness 0.8 shows its
             // 32-bit rounding.
             device.id = p.cst_encode_String("d1");
             device.name = p.cst_encode_String("Shelf");
             device.model = p.cst_encode_String("WLED");
             device.light_count = 60;
             device.fps = 30;
             device.max_brightness = P::cst_encode_f_32(0.8);
             device.health.tag = WIRE_FIXTURE_HEALTH_WARNING;
             device.health.kind.Warning.field0 = p.cst_encode_list_String({});
             device.detail_text = p.cst_encode_String("");
           }),
       "[s\"d1\", s\"Shelf\", s\"WLED\", i60, i30, r0.800000011920929, [i2, []], s\"\"]"},
      {"a discovery result", LUMEN_WIRE_BOX_FIXTURE_RESULT,
       box(&LumenLibWire::cst_new_box_autoadd_fixture_result,
           [](P& p, wire_cst_fixture_result& result) {
             // The address is an inline record, so its five fields stand in brackets of their own
             // inside the result.
             result.id = p.cst_encode_String("r1");
             result.type = 1;
             fillAddress(p, result.address);
           }),
       "[s\"r1\", i1, [s\"a\", s\"Shelf\", s\"shelf.local\", s\"192.0.2.7\", i65535]]"},
      {"an onboarding state without a step sends a null step", LUMEN_WIRE_BOX_ONBOARDING_STATE,
       [](P& p) -> void* {
         // With the row after it, this pins down the difference between no step and an empty one:
         // std::nullopt becomes null, while a present but empty text becomes s"".
         return cst_encode_box_autoadd_onboarding_state(p, OnboardingState{true, std::nullopt});
       },
       "[b1, null]"},
      {"an onboarding state with an empty step sends an empty text", LUMEN_WIRE_BOX_ONBOARDING_STATE,
       [](P& p) -> void* {
         return cst_encode_box_autoadd_onboarding_state(p, OnboardingState{false, ""});
       },
       "[b0, s\"\"]"},
      {"a window size in 32-bit reals", LUMEN_WIRE_BOX_UI_CONFIG,
       [](P& p) -> void* { return cst_encode_box_autoadd_ui_config(p, UIConfig(1280.3, 720)); },
       "[r1280.300048828125, r720]"},
  };
}

class ArgumentEncodingTest : public testing::StandInTest {
 protected:
  QCoro::Task<WireValue> echo(std::int32_t kind, void* tree) {
    return api().handler().executeNormal(
        NormalCall<WireValue>{[this, kind, tree](std::int64_t port) {
                                // The handler supplies the port, and the reply to this call is
                                // delivered there. The success decoder passes the payload through
                                // untouched so that typed() sees its original types.
                                api().wire().wire__qxroot__api__testing__echo_wire(port, kind, tree);
                              },
                              {[](const WireValue& payload) { return payload; }, decodeEngineError}});
  }
};

TEST_F(ArgumentEncodingTest, TheEngineReadsBackEveryKindOfValue) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    // The tree is built by the same platform that the call then goes through, and awaitTask blocks
    // until the reply or a failure is there, so rows run one after another.
    const auto echoed = awaitTask(echo(row.kind, row.build(api().platform())));
    // A failed call ends the whole test, since there is no value to compare. A wrong value below
    // is only recorded, so one run lists every mismatching row.
    ASSERT_TRUE(echoed.value) << failureMessage(echoed.failure).toStdString();
    EXPECT_EQ(typed(*echoed.value), row.expected);
  }
}

TEST_F(ArgumentEncodingTest, ScalarsPassByValueWithTheirWidthRules) {
  const auto echoed = awaitTask(api().handler().executeNormal(NormalCall<WireValue>{
      [this](std::int64_t port) {
        // The arguments sit at the limits of their types. As i_32, 0x180000000 keeps only its low
        // half, 0x80000000, which is -2147483648. The largest unsigned 64-bit number reads as -1,
        // but the 32-bit one fits the signed reply and stays 4294967295. The real 0.1 is sent in
        // both widths, so only the first shows rounding.
        api().wire().wire__qxroot__api__testing__echo_scalars(
            port, P::cst_encode_u_64(std::numeric_limits<std::uint64_t>::max()), P::cst_encode_i_64(-2),
            P::cst_encode_i_32(std::int64_t{0x1'8000'0000}), std::numeric_limits<std::uint32_t>::max(),
            std::uint16_t{65535}, std::uint8_t{255}, P::cst_encode_bool(true), P::cst_encode_f_32(0.1),
            P::cst_encode_f_64(0.1));
      },
      {[](const WireValue& payload) { return payload; }, decodeEngineError}}));
  ASSERT_TRUE(echoed.value) << failureMessage(echoed.failure).toStdString();
  EXPECT_EQ(typed(*echoed.value),
            "[i-1, i-2, i-2147483648, i4294967295, i65535, i255, b1, r0.10000000149011612, r0.1]");
}

// The engine's replies end their texts at a zero byte, so a text holding U+0000 could not come back
// whole: it is refused at the call, in each mode, rather than cut, and nothing stays open after.
TEST_F(ArgumentEncodingTest, ATextHoldingNulIsRefusedAtTheCall) {
  // The zero character is added as a QChar in the middle, so the text is ten characters long and a
  // cut at the zero would leave Stage, a perfectly ordinary name.
  const QString withNul = QStringLiteral("Stage") + QChar(u'\0') + QStringLiteral("Left");
  try {
    // The task is never awaited: the exception has to come from the call itself, before a task is
    // handed back.
    const QCoro::Task<Effect> read = api().qxrootApiEffectEffectRead(withNul);
    ADD_FAILURE() << "an asynchronous call took the text";
  } catch (const BridgeFailure& error) {
    EXPECT_EQ(error.message(), messages::textHoldsNul());
  }
  try {
    // In the synchronous mode the same refusal arrives as an EnginePanicException, with the
    // refusal's message wrapped in the text for an aborted synchronous call.
    const Fixture created = api().qxrootApiFixtureFixtureCreate(withNul);
    ADD_FAILURE() << "a synchronous call took the text as " << created.name.toStdString();
  } catch (const EnginePanicException& error) {
    EXPECT_EQ(error.message(), messages::executeSyncAbort(messages::textHoldsNul()));
  }
  // The first element is acceptable and the second is not, so one refused text is enough to refuse
  // the whole list.
  EXPECT_THROW(api().platform().cst_encode_list_String({QStringLiteral("Stage"), withNul}), BridgeFailure);

  // An ordinary call through the same api must still succeed after the three refusals.
  EXPECT_EQ(api().qxrootApiFixtureFixtureCreate(QStringLiteral("Stage")).name, QStringLiteral("Stage"));
}

TEST(ArgumentEncoding, EnumsAreTheirPositionInTheDeclaredOrder) {
  enum class Blend { kNormal, kAdd, kScreen };
  EXPECT_EQ(P::cst_encode_enum(Blend::kNormal), 0);
  EXPECT_EQ(P::cst_encode_enum(Blend::kScreen), 2);
}

}  // namespace
}  // namespace glowmere::engine
