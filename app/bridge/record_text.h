#pragma once

#include <QString>

#include <initializer_list>
#include <utility>

// Text forms of engine records: "Name(field: value, ...)", a union variant as
// "Union.variant(field0: value)" and a variant without fields as "Union.variant()".
namespace glowmere::engine {

// A 64-bit real as records print it: the shortest text that reads back as the same value, with
// ".0" after a whole number ("1280.0"), "NaN", "Infinity" and "-Infinity".
QString realText(double value);

QString recordText(const QString& name, std::initializer_list<std::pair<const char*, QString>> fields);

}  // namespace glowmere::engine
