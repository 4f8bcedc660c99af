/*
 * Sends effects and colour schemes from the app's C++ types through the bridge into the engine's
 * store and compares what comes back. The fixture starts and stops the engine once, and the tests
 * then call the API on the stopped engine. written() pairs a write with a read of the same id and
 * serves the comparison tests. The other fixture tests follow effects through files, embedding and
 * JSON, wait for a compile error on a stream, and take colour schemes from creation to deletion.
 * The last test uses no fixture and expects the calls to fail while no bridge exists.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include "bridge/api/effect.h"
#include "bridge/stand_in_fixture.h"

namespace glowmere::engine {
namespace {

using testing::awaitTask;
using testing::awaitVoid;
using testing::failureMessage;

// The middle field is absent between two present ones, so mixing up the three optionals would show
// in a comparison. Both 0.25 and -120 are exact as 32-bit reals.
const EffectColor kShiftedColor = EffectColor::colorReference(
    ColorReference(ColorRole::tertiary, ColorModifier{0.25, std::nullopt, -120.0}));

// An effect holding every parameter variant and every optional field, with values a 32-bit real
// holds exactly.
Effect everyVariant(const QString& id) {
  // Number parameters take value, minimum and maximum in that order: count holds -1 in the full
  // 32-bit range. A value like 0.1 would break the equality test, since narrowing changes it.
  return Effect(
      id, QStringLiteral("library-1"), QStringLiteral("Every variant"), EffectRuntime::javascript,
      QStringLiteral("function render(light) {\n  return [1, 0, 0];\n}\n"),
      {EffectParameter::color(QStringLiteral("fixed"), EffectColor::rgbColor({0, 128, 255})),
       EffectParameter::color(QStringLiteral("shifted"), kShiftedColor),
       EffectParameter::color(QStringLiteral("hue only"),
                              EffectColor::colorReference(ColorReference(
                                  ColorRole::custom, ColorModifier{std::nullopt, std::nullopt, 180.0}))),
       EffectParameter::color(QStringLiteral("plain"),
                              EffectColor::colorReference(ColorReference(ColorRole::primary))),
       EffectParameter::palette(QStringLiteral("empty"), {}),
       EffectParameter::palette(QStringLiteral("two"), {EffectColor::rgbColor({255, 0, 0}), kShiftedColor}),
       EffectParameter::float_(QStringLiteral("speed"), 0.5, -2.25, 1e6),
       EffectParameter::integer(QStringLiteral("count"), -1, -2147483648LL, 2147483647),
       EffectParameter::boolean(QStringLiteral("on"), true),
       EffectParameter::boolean(QStringLiteral("off"), false)});
}

class EffectRoundTrip : public testing::StandInTest {
 protected:
  // Operations open the store while the engine counts as stopped; a start and a stop close it,
  // so this test's store opens in this test's data folder.
  void SetUp() override {
    StandInTest::SetUp();
    // Both calls are awaited, so the stop begins only after the start has finished. A fatal
    // failure here keeps the test body from running.
    ASSERT_FALSE(awaitVoid(api().qxrootApiInitializeInitializeEngine()).failure);
    ASSERT_FALSE(awaitVoid(api().qxrootApiInitializeShutdownEngine()).failure);
  }

  // Writes the effect, then returns what a read of its id gives. The checks are EXPECT because
  // gtest's ASSERT macros return without a value, which a function returning an Effect cannot do.
  Effect written(const Effect& effect) {
    const auto write = awaitVoid(api().qxrootApiEffectEffectWrite(effect));
    EXPECT_FALSE(write.failure) << failureMessage(write.failure).toStdString();
    const auto read = awaitTask(api().qxrootApiEffectEffectRead(effect.id()));
    EXPECT_FALSE(read.failure) << failureMessage(read.failure).toStdString();
    // A failed read yields a copy under another name instead of touching an empty optional, so a
    // comparison of whole effects fails too.
    return read.value.value_or(effect.copyWith({.name = QStringLiteral("not read")}));
  }
};

TEST_F(EffectRoundTrip, EveryVariantAndOptionalFieldComesBackEqual) {
  const Effect base = api().qxrootApiEffectEffectCreate();
  const Effect full = everyVariant(base.id());
  EXPECT_EQ(written(full), full);
  // An absent string and a present but empty one are different values and must stay so:
  // std::nullopt is not equal to an optional holding QString().
  for (const std::optional<QString>& embeddedFrom :
       {std::optional<QString>(), std::optional<QString>(QString())}) {
    const Effect variant = full.copyWith({.embeddedFrom = embeddedFrom});
    EXPECT_EQ(written(variant).embeddedFrom(), embeddedFrom);
  }
  EXPECT_EQ(written(full.copyWith({.parameters = std::vector<EffectParameter>()})).parameters().size(), 0U);
}

TEST_F(EffectRoundTrip, NumbersCrossAs32BitValues) {
  const Effect effect = api().qxrootApiEffectEffectCreate().copyWith(
      {.parameters = std::vector<EffectParameter>{
           EffectParameter::float_(QStringLiteral("f"), 0.1, 0, 1),
           EffectParameter::integer(QStringLiteral("wrapped"), 4294967301LL, -1, 0),
           EffectParameter::color(QStringLiteral("c"),
                                  EffectColor::colorReference(ColorReference(
                                      ColorRole::spot, ColorModifier{std::nullopt, 0.16, std::nullopt})))}});
  const Effect back = written(effect);
  EXPECT_NE(back, effect);
  ASSERT_EQ(back.parameters().size(), 3U);
  // 0.1 has no exact binary form. Rounded to a 32-bit real and widened to a double again, it reads
  // 0.10000000149011612.
  EXPECT_EQ(back.parameters()[0].as<EffectParameter_Float>()->value, 0.10000000149011612);
  const auto* wrapped = back.parameters()[1].as<EffectParameter_Integer>();
  // 4294967301 is 4294967296 + 5, so keeping the low 32 bits leaves 5. That is above the
  // parameter's maximum of 0 and still comes back, so the trip does not clamp to the range.
  EXPECT_EQ(wrapped->value, 5);
  EXPECT_EQ(wrapped->min, -1);
  const auto* color = back.parameters()[2].as<EffectParameter_Color>();
  EXPECT_EQ(color->value.as<EffectColor_ColorReference>()->field0.modifier()->saturation,
            static_cast<double>(0.16F));
}

TEST_F(EffectRoundTrip, EffectsAreListedReadDeletedExportedAndImported) {
  const Effect effect = everyVariant(api().qxrootApiEffectEffectCreate().id());
  ASSERT_FALSE(awaitVoid(api().qxrootApiEffectEffectWrite(effect)).failure);
  const auto listed = awaitTask(api().qxrootApiEffectEffectList());
  ASSERT_TRUE(listed.value);
  // The store lies in this test's own folder, hence one entry. The check is fatal because at(0)
  // throws on an empty list.
  ASSERT_EQ(listed.value->size(), 1U);
  EXPECT_EQ(listed.value->at(0).id, effect.id());
  EXPECT_EQ(listed.value->at(0).name, effect.name());

  const QString file = QDir(data_.path()).filePath(QStringLiteral("every variant.gmeffect"));
  // The export comes before the delete, so the import further down shows that the file alone
  // restores the whole effect, id included.
  ASSERT_FALSE(awaitVoid(api().qxrootApiEffectEffectWriteToFile(effect, file)).failure);
  ASSERT_FALSE(awaitVoid(api().qxrootApiEffectEffectDeleteById(effect.id())).failure);
  const auto missing = awaitTask(api().qxrootApiEffectEffectRead(effect.id()));
  EXPECT_TRUE(testing::holds<EngineException>(missing.failure));
  // Deleting an id that is already gone is an error, not a silent success.
  EXPECT_TRUE(
      testing::holds<EngineException>(awaitVoid(api().qxrootApiEffectEffectDeleteById(effect.id())).failure));

  const auto imported = awaitTask(api().qxrootApiEffectEffectReadFromFile(file));
  ASSERT_TRUE(imported.value) << failureMessage(imported.failure).toStdString();
  EXPECT_EQ(*imported.value, effect);
  const auto not_a_file = awaitTask(api().qxrootApiEffectEffectReadFromFile(file + QStringLiteral(".none")));
  EXPECT_TRUE(testing::holds<EngineException>(not_a_file.failure));
}

TEST_F(EffectRoundTrip, EmbedsDocumentsAndWritesJson) {
  const Effect library = api().qxrootApiEffectEffectCreate();
  // The library effect was created but not written here, so embedding works from the object passed
  // in. The result has an id of its own and names its source in embeddedFrom.
  const auto embedded = awaitTask(api().qxrootApiEffectEffectEmbed(library));
  ASSERT_TRUE(embedded.value);
  EXPECT_EQ(embedded.value->embeddedFrom(), library.id());
  EXPECT_NE(embedded.value->id(), library.id());

  const auto json = awaitTask(api().qxrootApiEffectEffectToJson(library));
  ASSERT_TRUE(json.value);
  EXPECT_EQ(QJsonDocument::fromJson(json.value->toUtf8()).object().value(QStringLiteral("id")).toString(),
            library.id());

  const EffectItem item{library.id(), library.name(), true, UtcTime(std::chrono::microseconds(1)),
                        UtcTime(std::chrono::microseconds(-1))};
  const auto item_json = awaitTask(api().qxrootApiEffectEffectItemToJson(item));
  ASSERT_TRUE(item_json.value);
  // toInt() gives 0 for a missing or non-numeric field, so the 1 also shows that the time is
  // written as a number of microseconds.
  EXPECT_EQ(
      QJsonDocument::fromJson(item_json.value->toUtf8()).object().value(QStringLiteral("created")).toInt(),
      1);

  const EffectColorScheme scheme = api().qxrootApiEffectColorEffectColorSchemeCreate();
  const QString documentation = api().qxrootApiEffectEffectGetDataDocumentation(library, scheme);
  EXPECT_TRUE(documentation.contains(QStringLiteral("render")));
  EXPECT_GT(documentation.count(QLatin1Char('\n')), 5);

  const auto counts = awaitTask(api().qxrootApiEffectEffectUpdateEmbeddedInstances(library));
  ASSERT_TRUE(counts.value);
}

TEST_F(EffectRoundTrip, ACompileErrorOnLineThreeReachesTheStream) {
  // Both variables are declared before the subscription because its callbacks write to them by
  // reference, so they must outlive it.
  std::vector<EffectError> received;
  std::exception_ptr stream_failure;
  LumenStream<EffectError> stream = api().qxrootApiEffectCreateEffectErrorStream();
  // Listening starts before the write, so an error reported during the write is not missed.
  StreamSubscription subscription = stream.listen(
      testing::kTestListener, [&received](EffectError error) { received.push_back(std::move(error)); },
      [&stream_failure](std::exception_ptr failure) { stream_failure = std::move(failure); });

  // The stray parenthesis is in the third line of the source. Only the source is replaced, so the
  // runtime stays the one the created effect came with.
  const Effect effect = api().qxrootApiEffectEffectCreate().copyWith(
      {.source = QStringLiteral("fn render() -> f32 {\n  let a = 1.0;\n  return a);\n}\n")});
  // The write succeeds although the source does not compile. The error travels through the stream
  // instead, which is why the test then waits for it.
  ASSERT_FALSE(awaitVoid(api().qxrootApiEffectEffectWrite(effect)).failure);
  ASSERT_TRUE(testing::spinUntil([&received] { return !received.empty(); }));
  subscription.cancel();
  EXPECT_FALSE(stream_failure);
  const auto* compile = received[0].as<EffectError_CompileError>();
  ASSERT_NE(compile, nullptr) << received[0].toString().toStdString();
  EXPECT_EQ(compile->effectId, effect.id());
  ASSERT_FALSE(compile->lineNumbers.empty());
  EXPECT_EQ(compile->lineNumbers[0], 3);
}

TEST_F(EffectRoundTrip, ColourSchemesAreCreatedStoredRenamedResolvedAndDeleted) {
  const EffectColorScheme created = api().qxrootApiEffectColorEffectColorSchemeCreate();
  EXPECT_EQ(created.roles().size(), kColorRoleCount);
  ASSERT_FALSE(awaitVoid(api().qxrootApiEffectColorEffectColorSchemeWrite(created)).failure);
  // copyWith keeps the id, so the second write replaces the first version and the list below holds
  // two schemes, not three.
  const EffectColorScheme renamed = created.copyWith({.name = QStringLiteral("Renamed")});
  ASSERT_FALSE(awaitVoid(api().qxrootApiEffectColorEffectColorSchemeWrite(renamed)).failure);
  const EffectColorScheme empty(QStringLiteral("empty"), QStringLiteral("No roles"), {});
  ASSERT_FALSE(awaitVoid(api().qxrootApiEffectColorEffectColorSchemeWrite(empty)).failure);

  const auto all = awaitTask(api().qxrootApiEffectColorEffectColorSchemeReadAll());
  ASSERT_TRUE(all.value);
  EXPECT_EQ(*all.value, (std::vector<EffectColorScheme>{renamed, empty}));

  const EffectColorScheme red(QStringLiteral("red"), QStringLiteral("Red"),
                              {{ColorRole::primary, {255, 0, 0}}});
  // The third modifier field turns the hue in degrees: red at 0 plus 180 gives cyan, (0, 255,
  // 255). The scheme was not written, so its colours come from the object passed in.
  EXPECT_EQ(api().qxrootApiEffectColorEffectColorSchemeGetColor(
                red, ColorReference(ColorRole::primary, ColorModifier{std::nullopt, std::nullopt, 180.0})),
            (RgbColor{0, 255, 255}));
  EXPECT_EQ(api().qxrootApiEffectColorEffectColorSchemeGetColor(red, ColorReference(ColorRole::primary)),
            (RgbColor{255, 0, 0}));

  const auto black = awaitTask(api().qxrootApiEffectColorEffectColorFromRgb(0, 0, 0));
  ASSERT_TRUE(black.value);
  EXPECT_EQ(*black.value, EffectColor::rgbColor({0, 0, 0}));

  ASSERT_FALSE(awaitVoid(api().qxrootApiEffectColorEffectColorSchemeDelete(renamed)).failure);
  EXPECT_TRUE(testing::holds<EngineException>(
      awaitVoid(api().qxrootApiEffectColorEffectColorSchemeDelete(renamed)).failure));
  const auto left = awaitTask(api().qxrootApiEffectColorEffectColorSchemeReadAll());
  ASSERT_TRUE(left.value);
  EXPECT_EQ(*left.value, std::vector<EffectColorScheme>{empty});
}

// Each test runs in a process of its own, where nothing has initialised the process's bridge.
TEST(EffectWrappers, FailAtOnceBeforeTheBridgeIsInitialised) {
  // Both objects come from their constructors, since Effect::create() and
  // EffectColorScheme::create() are themselves among the calls that must fail.
  const Effect effect(QStringLiteral("e"), std::nullopt, QStringLiteral("n"), EffectRuntime::wgsl, QString(),
                      {});
  const EffectColorScheme scheme(QStringLiteral("s"), QStringLiteral("n"), {});
  // The lambdas drop a returned task without awaiting it, so a failure stored inside a task would
  // go unseen: the call itself has to fail.
  testing::expectNotInitialised({
      {"Effect.create", [] { Effect::create(); }},
      {"Effect.list", [] { Effect::list(); }},
      {"Effect.read", [] { Effect::read(QStringLiteral("e")); }},
      {"Effect.deleteById", [] { Effect::deleteById(QStringLiteral("e")); }},
      {"Effect.readFromFile", [] { Effect::readFromFile(QStringLiteral("f")); }},
      {"Effect.write", [&] { effect.write(); }},
      {"Effect.writeToFile", [&] { effect.writeToFile(QStringLiteral("f")); }},
      {"Effect.toJson", [&] { effect.toJson(); }},
      {"Effect.embed", [&] { effect.embed(); }},
      {"Effect.getDataDocumentation", [&] { effect.getDataDocumentation(scheme); }},
      {"Effect.updateEmbeddedInstances", [&] { effect.updateEmbeddedInstances(); }},
      {"EffectItem.toJson", [] { EffectItem{}.toJson(); }},
      {"createEffectErrorStream", [] { createEffectErrorStream(); }},
      {"EffectColor.fromRgb", [] { EffectColor::fromRgb(0, 0, 0); }},
      {"EffectColorScheme.create", [] { EffectColorScheme::create(); }},
      {"EffectColorScheme.readAll", [] { EffectColorScheme::readAll(); }},
      {"EffectColorScheme.write", [&] { scheme.write(); }},
      {"EffectColorScheme.delete", [&] { scheme.delete_(); }},
      {"EffectColorScheme.getColor", [&] { scheme.getColor(ColorReference(ColorRole::primary)); }},
  });
}

}  // namespace
}  // namespace glowmere::engine
