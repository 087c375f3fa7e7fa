#include "LumivaneKit/platform/ocr/TesseractEngine.h"

#include <dlfcn.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cstddef>
#include <mutex>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/platform/ocr/RecognitionStop.h"

namespace lumivane::ocr {

namespace {

// Tesseract parallelises parts of its LSTM with OpenMP, asking for a fixed number of
// threads. Our own pools already give every engine a thread of its own, so an OpenMP team
// per engine only oversubscribes the machine, and its idle members spin while they wait
// for work: on a loaded machine a recognition then takes a hundred times longer. The
// runtime reads its environment when it is loaded, before any code of ours runs, so the
// environment cannot be relied on. What holds whatever it says: a maximum of zero active
// parallel levels on the calling thread makes every parallel region inactive, run by
// that thread alone, and no team is ever started. The setting belongs to the thread, so
// it is made before each recognition. The runtime is looked up in the process rather
// than linked, so nothing changes where Tesseract was built without OpenMP.
void keepRecognitionOnThisThread() {
    using SetLevels = void (*)(int);
    static const SetLevels setMaxActiveLevels =
        reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (setMaxActiveLevels) setMaxActiveLevels(0);
}

// The image library under Tesseract prints its complaints (an empty region scanned for
// foreground, say) on standard error. A recognition goes on after them, and the
// program's standard error carries only its own one-line errors, so they are dropped.
void dropImageLibraryMessage(const char*) {}

// Tesseract keeps some of its parameters process-wide (its debug file among them) and
// an engine's initialisation writes every parameter it is given, so two engines loading
// at once, or one loading while another recognises, would write and read the same
// strings at the same time. Engines load one at a time, and only the first sets the
// process-wide parameter, before any engine recognises.
std::mutex loadMutex;
bool processWideParametersSet = false;  // guarded by loadMutex

}  // namespace

TesseractEngine::TesseractEngine(bool languageCorrection)
    : api_(std::make_unique<tesseract::TessBaseAPI>()), languageCorrection_(languageCorrection) {
    const std::lock_guard loading(loadMutex);
    std::vector<std::string> names, values;
    if (!processWideParametersSet) {
        leptSetStderrHandler(dropImageLibraryMessage);
        names.push_back("debug_file");
        values.push_back("/dev/null");
    }
    if (!languageCorrection) {
        names.insert(names.end(), {"load_system_dawg", "load_freq_dawg", "load_punc_dawg", "load_number_dawg",
                                   "load_unambig_dawg", "load_bigram_dawg"});
        values.insert(values.end(), {"0", "0", "0", "0", "0", "0"});
    }
    if (api_->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0) {
        throw LumivaneError("Lumivane.OCR", 1, "Unable to load the English text-recognition model.");
    }
    processWideParametersSet = true;
    api_->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    // The pages are prepared by us (dark text on a light ground); Tesseract's own
    // retry with inverted lines would only double the work.
    api_->SetVariable("tessedit_do_invert", "0");
}

TesseractEngine::~TesseractEngine() {
    if (api_) api_->End();
}

std::vector<RawTextLine> TesseractEngine::recognize(const GreyImage& page, int sourceResolution) {
    if (page.empty()) return {};
    keepRecognitionOnThisThread();
    api_->SetImage(page.pixels.data(), page.width, page.height, 1, page.width);
    api_->SetSourceResolution(sourceResolution);
    return collectLines();
}

std::vector<RawTextLine> TesseractEngine::recognizeLine(const GreyImage& page, int sourceResolution, int left, int top,
                                                        int right, int bottom) {
    left = std::clamp(left, 0, page.width);
    right = std::clamp(right, 0, page.width);
    top = std::clamp(top, 0, page.height);
    bottom = std::clamp(bottom, 0, page.height);
    if (right - left < 2 || bottom - top < 2) return {};
    keepRecognitionOnThisThread();
    const tesseract::PageSegMode mode = api_->GetPageSegMode();
    api_->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    api_->SetImage(page.pixels.data(), page.width, page.height, 1, page.width);
    api_->SetSourceResolution(sourceResolution);
    api_->SetRectangle(left, top, right - left, bottom - top);
    std::vector<RawTextLine> lines;
    try {
        lines = collectLines();
    } catch (...) {
        api_->SetPageSegMode(mode);
        throw;
    }
    api_->SetPageSegMode(mode);
    return lines;
}

std::vector<RawTextLine> TesseractEngine::collectLines() {
    std::vector<RawTextLine> lines;
    // Asked after every word: a scan that is stopped does not wait for the page.
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = [](void*, int) { return RecognitionStopScope::stopRequested(); };
    if (api_->Recognize(&monitor) != 0) {
        api_->Clear();
        return lines;
    }
    std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
    if (it && !it->Empty(tesseract::RIL_SYMBOL)) {
        std::ptrdiff_t current = -1;  // index of the line being filled
        int words = 0, symbols = 0;
        float wordSum = 0, symbolSum = 0;
        auto finishLine = [&] {
            if (current < 0) return;
            RawTextLine& line = lines[static_cast<std::size_t>(current)];
            if (words > 0) line.meanWordConfidence = wordSum / static_cast<float>(words);
            if (symbols > 0) line.meanSymbolConfidence = symbolSum / static_cast<float>(symbols);
        };
        do {
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                finishLine();
                current = -1;
                words = symbols = 0;
                wordSum = symbolSum = 0;
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                RawTextLine line;
                if (text && it->BoundingBox(tesseract::RIL_TEXTLINE, &line.left, &line.top, &line.right, &line.bottom)) {
                    line.text = text.get();
                    line.confidence = it->Confidence(tesseract::RIL_TEXTLINE);
                    line.minWordConfidence = 100.0f;
                    lines.push_back(std::move(line));
                    current = static_cast<std::ptrdiff_t>(lines.size()) - 1;
                }
            }
            if (current < 0) continue;
            RawTextLine& line = lines[static_cast<std::size_t>(current)];
            if (it->IsAtBeginningOf(tesseract::RIL_WORD)) {
                const float c = it->Confidence(tesseract::RIL_WORD);
                wordSum += c;
                ++words;
                if (c < line.minWordConfidence) line.minWordConfidence = c;
                RawWord word;
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
                if (text) word.text = text.get();
                word.confidence = c;
                word.minSymbolConfidence = 100.0f;
                it->BoundingBox(tesseract::RIL_WORD, &word.left, &word.top, &word.right, &word.bottom);
                line.words.push_back(std::move(word));
            }
            const float symbol = it->Confidence(tesseract::RIL_SYMBOL);
            if (!line.words.empty()) {
                RawWord& word = line.words.back();
                word.minSymbolConfidence = std::min(word.minSymbolConfidence, symbol);
                word.meanSymbolConfidence = (word.meanSymbolConfidence * static_cast<float>(word.symbols) + symbol) /
                                            static_cast<float>(word.symbols + 1);
                ++word.symbols;
                RawWord::SymbolBox box;
                if (it->BoundingBox(tesseract::RIL_SYMBOL, &box.left, &box.top, &box.right, &box.bottom)) {
                    word.symbolBoxes.push_back(box);
                }
            }
            symbolSum += symbol;
            ++symbols;
        } while (it->Next(tesseract::RIL_SYMBOL));
        finishLine();
    }
    api_->Clear();
    return lines;
}

void TesseractEngine::setPageSegmentation(int mode) { api_->SetPageSegMode(static_cast<tesseract::PageSegMode>(mode)); }

bool TesseractEngine::setParameter(const std::string& name, const std::string& value) {
    return api_->SetVariable(name.c_str(), value.c_str());
}

}  // namespace lumivane::ocr
