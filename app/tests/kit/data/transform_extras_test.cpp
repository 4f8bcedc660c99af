/*
 * Checks the helpers around the engine's transform types: conversions from samples, copies of keys
 * and curves, the swap of an equaliser option, and display names in English and French. The name
 * table runs one function against both catalogues and compares the two results. Bindings that a
 * helper cannot handle are expected to throw, with a message that holds the binding's own toString
 * text.
 */
#include "kit/data/transform_extras.h"

#include <gtest/gtest.h>

#include "kit/data/transform_names.h"
#include "kit/l10n/app_localizations.h"

namespace glowmere {
namespace {

using engine::Binding;
using engine::CurveType;
using engine::EqBindingOption;
using engine::Interpolation;
using engine::Key;
using engine::Sample;
using engine::Target;

TEST(TransformExtrasTest, ASampleBecomesABezierKeyOfItsValue) {
  // The sample's value is used twice, as the key's value and as the argument of its bezier
  // interpolation: 0.8 appears in both places.
  EXPECT_EQ(SampleConversion::toKey(Sample{0.25, 0.8}), (Key{0.25, 0.8, Interpolation::bezier(0.8)}));
  // The sample's first field becomes x and its second y.
  EXPECT_EQ(SampleConversion::toOffset(Sample{0.25, 0.8}), QPointF(0.25, 0.8));
}

TEST(TransformExtrasTest, CopyWithReplacesOnlyTheGivenFields) {
  const Key key{0.4, 0.2, Interpolation::step(0.5)};
  // A field left out of the designated initialiser keeps the key's own value: here only 0.2 turns
  // into 0.9, while 0.4 and step(0.5) stay.
  EXPECT_EQ(KeyExtras::copyWith(key, {.value = 0.9}), (Key{0.4, 0.9, Interpolation::step(0.5)}));
  EXPECT_EQ(KeyExtras::copyWith(key, {.t = 0.1, .interpolation = Interpolation::linear()}),
            (Key{0.1, 0.2, Interpolation::linear()}));
  const engine::Curve curve({key, Key{1, 1, Interpolation::cosine()}});
  EXPECT_EQ(CurveExtras::deepCopy(curve), curve);
}

// The band stays and only the option changes, so eqMidLow with instant becomes eqMidLow with
// average3. Beat and lows are built without an option, and asking for one throws instead of
// returning the binding unchanged.
TEST(TransformExtrasTest, OnlyEqualiserBandsTakeAnOption) {
  EXPECT_EQ(TransformBindingUtil::withEqBindingOption(Binding::eqMidLow(EqBindingOption::instant),
                                                      EqBindingOption::average3),
            Binding::eqMidLow(EqBindingOption::average3));
  EXPECT_EQ(TransformBindingUtil::withEqBindingOption(Binding::eqHigh(EqBindingOption::average1),
                                                      EqBindingOption::average5),
            Binding::eqHigh(EqBindingOption::average5));
  for (const Binding& binding : {Binding::beat(), Binding::lows()}) {
    SCOPED_TRACE(binding.toString().toStdString());
    try {
      TransformBindingUtil::withEqBindingOption(binding, EqBindingOption::average3);
      // Reached only when nothing was thrown. ADD_FAILURE records the failure without leaving the
      // test, so the next binding is still tried.
      ADD_FAILURE() << "no exception";
    } catch (const UnsupportedEqBindingOption& failure) {
      EXPECT_EQ(std::string(failure.what()),
                "Binding " + binding.toString().toStdString() + " does not support EqBindingOption");
    }
  }
}

TEST(TransformNamesTest, NamesComeFromTheCatalogueLanguage) {
  const AppLocalizations& english = lookupAppLocalizations(QLocale(QLocale::English));
  const AppLocalizations& french = lookupAppLocalizations(QLocale(QLocale::French));
  struct Row {
    QString english;
    QString french;
    // Each lambda takes auto&, which binds to the const catalogue, so one row can run against
    // either language.
    std::function<QString(const AppLocalizations&)> name;
  };
  const Row rows[] = {
      {"Opacity", "Opacité", [](auto& l) { return TargetToString::toLocalizedString(Target::opacity, l); }},
      {"Brightness", "Luminosité",
       [](auto& l) { return TargetToString::toLocalizedString(Target::brightness, l); }},
      {"Saturation", "Saturation",
       [](auto& l) { return TargetToString::toLocalizedString(Target::saturation, l); }},
      {"Hue", "Teinte", [](auto& l) { return TargetToString::toLocalizedString(Target::hue, l); }},
      {"Low", "Basses",
       [](auto& l) {
         return BindingToString::toLocalizedString(Binding::eqLow(EqBindingOption::instant), l);
       }},
      {"Low Mid", "Médium-graves",
       [](auto& l) {
         // This row uses average2 where the other bands use instant: the name comes from the band,
         // and the option does not show in it.
         return BindingToString::toLocalizedString(Binding::eqMidLow(EqBindingOption::average2), l);
       }},
      {"High Mid", "Médium-aiguës",
       [](auto& l) {
         return BindingToString::toLocalizedString(Binding::eqMidHigh(EqBindingOption::instant), l);
       }},
      {"High", "Hautes",
       [](auto& l) {
         return BindingToString::toLocalizedString(Binding::eqHigh(EqBindingOption::instant), l);
       }},
      {"Downbeat", "Temps fort",
       [](auto& l) { return BindingToString::toLocalizedString(Binding::downbeat(), l); }},
      {"Beat", "Battement", [](auto& l) { return BindingToString::toLocalizedString(Binding::beat(), l); }},
      {"Low Pass", "Passe-bas",
       [](auto& l) { return CurveTypeToString::toLocalizedString(CurveType::lowPass, l); }},
      {"High Pass", "Passe-haut",
       [](auto& l) { return CurveTypeToString::toLocalizedString(CurveType::highPass, l); }},
      {"Band Pass", "Passe-bande",
       [](auto& l) { return CurveTypeToString::toLocalizedString(CurveType::bandPass, l); }},
      {"Custom", "Personnalisé",
       [](auto& l) { return CurveTypeToString::toLocalizedString(CurveType::custom, l); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.english.toStdString());
    EXPECT_EQ(row.name(english), row.english);
    EXPECT_EQ(row.name(french), row.french);
  }
}

// These four bindings are valid values without a display text, so a caller that lists bindings by
// name has to leave them out or handle UnknownBindingName.
TEST(TransformNamesTest, TheBandSumsHaveNoName) {
  const AppLocalizations& english = lookupAppLocalizations(QLocale(QLocale::English));
  for (const Binding& binding :
       {Binding::highs(), Binding::midHighs(), Binding::midLows(), Binding::lows()}) {
    SCOPED_TRACE(binding.toString().toStdString());
    try {
      BindingToString::toLocalizedString(binding, english);
      ADD_FAILURE() << "no exception";
    } catch (const UnknownBindingName& failure) {
      // The message is compared whole, so it must name the binding by its toString text.
      EXPECT_EQ(std::string(failure.what()), "Unknown binding: " + binding.toString().toStdString());
    }
  }
}

}  // namespace
}  // namespace glowmere
