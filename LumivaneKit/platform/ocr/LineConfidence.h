#pragma once
// The confidence of a recognised line: how sure we are that it is text, read right,
// rather than picture detail (grass, gravel, brickwork, hair) that the recogniser
// turned into letters. Built from three kinds of evidence:
// - the engine's own: its word confidences and the weakest character of each word;
// - the shape of the string: share of letters and digits, very short fragments,
//   letter runs without a vowel, implausible mixes of upper and lower case;
// - the strokes on the prepared page: text is ink of an even stroke width on a clean
//   ground, texture is blotches of every width on a ground full of specks.

#include <optional>
#include <string>

#include "LumivaneKit/platform/ocr/OcrImageOps.h"
#include "LumivaneKit/platform/ocr/TesseractEngine.h"

namespace lumivane::ocr {

/// What a line's confidence is made of (for calibration and tests).
struct LineEvidence {
    double engine = 0;   // 0..1 from word and character confidences
    double shape = 0;    // 0..1, 1 for a string shaped like words, numbers or codes
    double strokes = 0;  // 0..1, 1 for even strokes on a clean ground
    double length = 0;   // 0..1, low for a line of one or two letters or digits
};

/// The number of letters and digits of a text.
int alnumCount(const std::string& text);

/// The shape score of a trimmed line (see LineEvidence::shape).
double stringShapeScore(const std::string& text);

/// The lowest shape score of the line's blank-separated words (1 for none): a
/// fragment, a word without vowels or with an implausible case mix scores low.
double weakestWordShape(const std::string& text);

/// The stroke score of a box (exclusive right/bottom) of a prepared page: dark
/// strokes on a light ground.
double strokeScore(const GreyImage& page, int left, int top, int right, int bottom);

/// Rows of a page, from `top` to the exclusive `bottom`.
struct RowBand {
    int top = 0;
    int bottom = 0;
};

/// The band of a line's well-read words (word confidence 85 or more): the median of
/// their tops and of their bottoms. Nothing when no word is read that well.
std::optional<RowBand> wellReadBand(const RawTextLine& line);

/// Drops what the page segmentation glued to the text from picture detail: in a line
/// with a well-read word, weakly read fragments at either end (a blade of grass read
/// as "y", a box corner as "r,") and weak words lying outside the band of the
/// well-read words; in any line, a box edge read as a letter at its start or end
/// ("lOstrel": a stroke taller than the word's letters that reaches below them).
/// Text, box and mean confidences are rebuilt from what is kept.
void dropGluedPictureDetail(RawTextLine& line, const GreyImage& page);

/// All evidence for one line; `text` is the trimmed line.
LineEvidence lineEvidence(const RawTextLine& line, const std::string& text, const GreyImage& page);

/// The 0..1 confidence of a line from its evidence; lines of picture detail fall
/// below 0.45, text read right stays above.
float lineConfidence(const LineEvidence& evidence);

}  // namespace lumivane::ocr
