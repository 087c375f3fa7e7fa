#pragma once
// Text recognition of one frame image: pre-processing in our own pixel code (grey,
// scaling, text-polarity normalisation), Tesseract 5 on the prepared page, and the
// recognised lines with a calibrated confidence and a picture-relative box.
//
// Engines are expensive to load and not thread-safe, so they live in a process-wide
// pool: each call borrows one engine for the duration of one image, which gives
// every concurrent worker an engine of its own. The pool grows to the largest number
// of images recognised at the same moment and never shrinks.

#include <optional>
#include <string>
#include <vector>

#include "LumivaneKit/model/Image.h"
#include "LumivaneKit/platform/ocr/OcrImageOps.h"
#include "LumivaneKit/platform/ocr/TesseractEngine.h"

namespace lumivane::ocr {

/// One recognised line of text.
struct OcrTextLine {
    std::string text;       // trimmed of white space and stray edge marks; never empty
    float confidence = 0;   // 0..1: text read right rather than picture detail (see LineConfidence.h)
    // Bounding box in picture units (0..1), origin at the top-left corner.
    double x = 0, y = 0, width = 0, height = 0;
};

/// Lines lower than this fraction of the picture height are not reported.
inline constexpr double kMinimumTextHeight = 0.015;

/// The confidence from which a line counts as text for the checks (titles, typos,
/// safe zones); below it a line is most likely picture detail.
inline constexpr float kReadAsTextConfidence = 0.45f;

/// How much reading an image gets.
enum class Readings {
    /// Where the first reading found text, the rest of the page is read once more, so
    /// that a caption far smaller than a title beside it is sized on its own.
    readAgainWhereTextWasRead,
    /// One reading of the page: for another look at a picture that is also read in
    /// full (the contrast-enhanced copy of a frame searched for faint watermarks).
    one,
};

/// Recognises the text of an RGB image. `languageCorrection` lets the language
/// model's word lists steer the reading; without it characters are read as seen.
/// Never throws for a bad image (an empty image gives no lines); throws
/// LumivaneError when the recognition model cannot be loaded at all.
std::vector<OcrTextLine> recognizeText(const RgbImage& image, bool languageCorrection,
                                       Readings readings = Readings::readAgainWhereTextWasRead);

/// Another reading of a picture, on a page three quarters the size of the one
/// recognizeText reads, once. Letters that are on screen read the same at either size;
/// what the reader makes up from noise and picture detail mostly does not.
std::vector<OcrTextLine> readAgainSmaller(const RgbImage& image, bool languageCorrection);

/// The line the checks see of one line as the engine read it on `page` (the prepared
/// page, whose pixels give the stroke evidence): glued picture detail dropped, cleaned,
/// placed in picture units and given its confidence. Nothing for a line lower than
/// kMinimumTextHeight or left empty by cleaning.
std::optional<OcrTextLine> finishRecognizedLine(RawTextLine line, const GreyImage& page);

/// The maximum number of engines the pool has held so far (for tests and benches).
int recognizerPoolSize();

/// The images recognised so far in this process and the wall-clock seconds their
/// recognition took, pre-processing included (for benches).
struct RecognitionTally {
    long long images = 0;
    double seconds = 0;
};
RecognitionTally recognitionTally();

/// Maps Tesseract's per-line figures to a 0..1 confidence: the engine's part of a
/// line's confidence (see LineConfidence.h).
/// `meanWordConfidence` and `meanSymbolConfidence` are the means of Tesseract's
/// 0..100 word and character confidences over the line; `text` is the trimmed line.
float calibratedConfidence(float meanWordConfidence, float meanSymbolConfidence, const std::string& text);

/// Removes white space and line breaks at both ends, then leading and trailing
/// blank-separated tokens made only of punctuation and symbols (edges of boxes and
/// picture detail read as "|", ".", "~", "—").
std::string cleanRecognizedLine(const std::string& text);

}  // namespace lumivane::ocr
