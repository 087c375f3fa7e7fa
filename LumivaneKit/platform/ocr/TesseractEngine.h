#pragma once
// One Tesseract 5 (LSTM, English) recognition engine. An engine is not thread-safe:
// each worker uses its own, taken from the process-wide pool for the duration of one
// image (see TextRecognizer.h).

#include <memory>
#include <string>
#include <vector>

#include "LumivaneKit/platform/ocr/OcrImageOps.h"

namespace tesseract {
class TessBaseAPI;
}

namespace lumivane::ocr {

/// One recognised word of a line, in the pixel coordinates of the page handed in.
struct RawWord {
    std::string text;
    float confidence = 0;             // Tesseract's word confidence, 0..100
    float minSymbolConfidence = 0;    // lowest character confidence of the word, 0..100
    float meanSymbolConfidence = 0;   // mean character confidence of the word, 0..100
    int symbols = 0;                  // number of characters
    int left = 0, top = 0, right = 0, bottom = 0;  // exclusive right/bottom
    struct SymbolBox {
        int left = 0, top = 0, right = 0, bottom = 0;  // exclusive right/bottom
    };
    std::vector<SymbolBox> symbolBoxes;  // one per character, in reading order
};

/// One recognised text line in the pixel coordinates of the page handed in.
struct RawTextLine {
    std::string text;         // as recognised, not trimmed
    float confidence = 0;     // Tesseract's line confidence, 0..100
    float meanWordConfidence = 0;  // mean of the line's word confidences, 0..100
    float minWordConfidence = 0;   // lowest word confidence of the line, 0..100
    float meanSymbolConfidence = 0;  // mean of the line's character confidences, 0..100
    int left = 0, top = 0, right = 0, bottom = 0;  // exclusive right/bottom
    std::vector<RawWord> words;    // in reading order
};

class TesseractEngine {
public:
    /// Loads the English model. `languageCorrection` keeps the word lists of the
    /// language model in the search; without it characters are read as seen.
    /// Throws LumivaneError (domain "Lumivane.OCR") when the model cannot be loaded.
    explicit TesseractEngine(bool languageCorrection);
    ~TesseractEngine();
    TesseractEngine(const TesseractEngine&) = delete;
    TesseractEngine& operator=(const TesseractEngine&) = delete;

    bool languageCorrection() const { return languageCorrection_; }

    /// Recognises the dark-on-light page and returns its text lines in reading order.
    std::vector<RawTextLine> recognize(const GreyImage& page, int sourceResolution);
    /// Reads the rectangle (exclusive right/bottom) of the page as one line of text;
    /// boxes are in the page's coordinates. The page segmentation is left as it was.
    std::vector<RawTextLine> recognizeLine(const GreyImage& page, int sourceResolution, int left, int top, int right,
                                           int bottom);

    /// Changes how the page is cut into lines (a Tesseract page segmentation mode; the
    /// engine starts with sparse text) and sets one of the engine's own parameters. For
    /// benches that measure the steps of recognition; false when Tesseract refuses.
    void setPageSegmentation(int mode);
    bool setParameter(const std::string& name, const std::string& value);

private:
    std::vector<RawTextLine> collectLines();  // recognises the image set and lists its lines

    std::unique_ptr<tesseract::TessBaseAPI> api_;
    bool languageCorrection_;
};

}  // namespace lumivane::ocr
