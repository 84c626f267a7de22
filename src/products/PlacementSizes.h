#pragma once
// Sizes that a planner types into the size dialogs (millimetres), read and applied to a product.
// Typed text is outside input: text that is not a number gives the dialog's default (600 mm); a
// number that is not positive, or beyond kMaxTypedMm, is refused with the user told and the
// product's size unchanged, so that no zero, negative or absurd scale reaches physics or
// rendering. A decimal comma reads as a decimal point ("12,5" is 12.5 mm), as a Dutch keyboard
// types it.
//
//   PlacementSizes::ApplyTypedWidth(*product, answer);                 // the width dialog
//   PlacementSizes::ApplyTypedSize(*product, widthText, heightText);   // width and height
//
// Main thread only.
#include <string>

namespace Velto {

class Product;

namespace PlacementSizes {

// The dialogs' default when the text is not a number.
constexpr float kDefaultMm = 600.0f;
// No room of a dwelling is wider or higher than this (100 m).
constexpr float kMaxTypedMm = 100000.0f;

struct Typed {
    enum class Kind { Number, NotANumber } kind = Kind::NotANumber;
    float value = 0.0f;  // the number read (any sign), for Number
};

// Reads "600", " 600 ", "12.5", "12,5", "-3", "1e9"; anything else is NotANumber.
Typed ReadTypedMillimetres(const std::string& text);

// The millimetres the width dialog's text stands for: the number, or the default for text that
// is not one. False for a number that cannot be a size (not positive, beyond kMaxTypedMm).
bool WidthFromText(const std::string& text, float& mm);
// The size dialogs with two answers read whole numbers: text that is not a whole number gives the
// default; a whole number that cannot be a size is refused (false).
bool WholeFromText(const std::string& text, float& mm);

// The width dialog's answer: the local x scale becomes (mm / 1000) / box width (a countertop
// keeps its own height and depth), then the product is fitted into the room. False (the user
// told, the size unchanged) when the text is refused or the product cannot take the size.
bool ApplyTypedWidth(Product& product, const std::string& text);
// The width and height dialogs' answers (ScaleTowardsXY).
bool ApplyTypedSize(Product& product, const std::string& widthText, const std::string& heightText);

// What the user is told about a refused size.
std::string RefusedMessage(const std::string& text);

}  // namespace PlacementSizes
}  // namespace Velto
