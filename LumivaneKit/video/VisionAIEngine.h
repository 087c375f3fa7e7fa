#pragma once
// The vision stage of a scan: four detectors run side by side on the still frames
// the frame scanner kept (media-offline slates, the text-recognition suite with
// stock watermarks, titles, spell check, safe zones and the privacy radar, duplicate
// B-roll, lip-sync drift) and their findings are merged into one result.
//
// VisionAIEngine is a namespace of functions without state, plus the process-wide
// work queues and compiled patterns its detectors share.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "LumivaneKit/model/Finding.h"
#include "LumivaneKit/model/MediaInfo.h"
#include "LumivaneKit/model/SafeZone.h"
#include "LumivaneKit/model/ScanConfiguration.h"
#include "LumivaneKit/model/ScanProgress.h"
#include "LumivaneKit/model/ScanReport.h"
#include "LumivaneKit/platform/ocr/TextRecognizer.h"
#include "LumivaneKit/video/VideoScanResult.h"
#include "LumivaneKit/video/VisionWorkQueue.h"

namespace lumivane {

/// Findings and detected titles of the vision stage.
struct VisionAIResult {
    std::vector<QCIssue> issues;
    std::vector<DetectedTitleAppearance> detectedTitles;
};

/// One recognised line of text.
struct OCRLine {
    std::string text;  // trimmed; never empty
    float confidence;  // 0..1
    NormalizedBox box;  // picture units, top-left origin
};

namespace VisionAIEngine {

class EarlyTextReading;

/// Runs the four detectors concurrently and merges their findings in the order
/// offline slates, text-recognition suite, duplicate B-roll, lip-sync. Reports
/// progress once at the start and then from the text-recognition workers (any
/// thread). Throws the first error of a detector (noticed in that order) after the
/// detectors still running have been cancelled and have ended. A stop request reaches
/// every detector, which takes no further frame and cuts the text recognition under way
/// short: the stage then ends at once with CancellationError.
/// With `early`, the text-recognition suite takes over the frames that reading has
/// already read (see EarlyTextReading).
VisionAIResult analyze(const VideoMediaInfo& mediaInfo, const VideoScanResult& videoResult,
                       const AudioScanResult& audioResult, const ScanConfiguration& config,
                       const ProgressCallback& onProgress, std::stop_token stop = {},
                       EarlyTextReading* early = nullptr);

// ---- Shared process-wide objects -------------------------------------------------

VisionWorkQueue& ocrQueue();          // "com.ostrel.lumivane.vision.ocr", concurrent
VisionWorkQueue& enhanceQueue();      // "com.ostrel.lumivane.vision.enhance", concurrent
VisionWorkQueue& featurePrintQueue(); // "com.ostrel.lumivane.vision.featureprint", serial
VisionWorkQueue& faceQueue();         // "com.ostrel.lumivane.vision.face", serial

struct SecretPattern {
    std::regex pattern;
    std::string label;
    std::string keptPrefix;  // what of a match stays readable in a masked snippet
};
/// The privacy patterns in table order (those that compiled).
const std::vector<SecretPattern>& compiledSecretRegexes();

// ---- Tables -----------------------------------------------------------------------

struct WatermarkSignature {
    std::string needle;  // lower case
    std::string agency;
};
const std::vector<WatermarkSignature>& stockWatermarkSignatures();
const std::vector<std::string>& mediaOfflineKeywords();
const std::vector<std::string>& spellingIgnoreList();

// ---- Frame rates --------------------------------------------------------------------

/// max(frameRate, 1.0); a rate that is not a number gives 1.0.
double stageFPS(double frameRate);
/// stageFPS rounded half away from zero.
std::int64_t nominalFPS(double frameRate);

// ---- Detector 1: media-offline slates ----------------------------------------------

/// Throws CancellationError when `stop` is asked for (checked before each frame).
std::vector<QCIssue> verifyMediaOfflineSlatesParallel(const std::vector<SampledVideoFrame>& candidates,
                                                      std::int64_t nominalFPS, std::stop_token stop = {});

// ---- Detector 2: text-recognition suite --------------------------------------------

struct WatermarkHit {
    SampledVideoFrame frame;
    std::string agency;
    std::string text;
    NormalizedBox box;
};
struct TitleHit {
    SampledVideoFrame frame;
    std::string text;
    NormalizedBox box;
};
struct PrivacyHit {
    SampledVideoFrame frame;
    std::string kind;
    std::string snippet;
    NormalizedBox box;
};
struct FrameOCROutput {
    std::size_t index = 0;
    std::optional<WatermarkHit> watermarkHit;
    std::vector<TitleHit> titleHits;
    std::vector<PrivacyHit> privacyHits;
};

/// Throws CancellationError when `stop` is asked for: no frame is started after it,
/// and the frames in recognition, cut short, are waited for first.
std::pair<std::vector<QCIssue>, std::vector<DetectedTitleAppearance>> runOCRSuiteParallel(
    const VideoMediaInfo& mediaInfo, const std::vector<SampledVideoFrame>& frames, const ScanConfiguration& config,
    std::int64_t nominalFPS, const ProgressCallback& onProgress, EarlyTextReading* early = nullptr,
    std::stop_token stop = {});

/// The text recognition of kept frames begun while the frame scanner is still decoding,
/// on the cores decoding leaves free. The frame scanner offers each frame it keeps; a
/// frame is read at once when fewer than two frames are in recognition, otherwise it is
/// left for the suite. The suite first ends this reading (it takes no more frames and
/// waits for the frames in recognition, so that the limit of two holds throughout),
/// then counts the frames read here as done and reads the rest: findings and progress
/// reports are the same as without it. A frame whose reading failed here is read again
/// by the suite. Destroying the object waits for the frames in recognition, which a
/// stop of the scan cuts short.
class EarlyTextReading {
public:
    /// Reads for the switches and competitor names of `config`; the suite uses the
    /// readings only when its own configuration asks for the same. Once `stop` is asked
    /// for, the frames in recognition end early (and what they read is not to be used).
    explicit EarlyTextReading(const ScanConfiguration& config, std::stop_token stop = {});
    ~EarlyTextReading();
    EarlyTextReading(const EarlyTextReading&) = delete;
    EarlyTextReading& operator=(const EarlyTextReading&) = delete;

    /// Starts reading the frame when a place is free (any thread, returns at once).
    void offer(const SampledVideoFrame& frame);

    /// The number of frames read so far.
    std::size_t framesRead() const;

    struct State;

private:
    friend struct EarlyTextReadingAccess;
    std::shared_ptr<State> state_;
};

/// The lines of an image in recognition order (never throws for a bad image).
std::vector<OCRLine> recognizeText(const RgbImage& image, bool languageCorrection,
                                   ocr::Readings readings = ocr::Readings::readAgainWhereTextWasRead);
/// The lines of ocr::readAgainSmaller (a second reading, on a smaller page).
std::vector<OCRLine> readAgainSmaller(const RgbImage& image, bool languageCorrection);
/// Grey, contrast 2.4, brightness 0.05, then unsharp mask (radius 2.5, intensity 1.5).
std::optional<RgbImage> enhanceForWatermarkDetection(const RgbImage& image);
/// The credential kind and masked snippet, or the competitor kind and whole line.
std::optional<std::pair<std::string, std::string>> inspectPrivacyText(const std::string& text,
                                                                      const std::vector<std::string>& forbiddenCompetitors);
/// The text with every credential the patterns find masked, and any other long run of
/// letters and digits in it too (unchanged when there is neither).
std::string maskSecrets(const std::string& text);
/// True when a credential pattern matches the text, blanks that recognition put after
/// "_" or "-" removed first. Addresses and promo codes are not credentials.
bool containsSecret(const std::string& text);
std::vector<QCIssue> collapseWatermarkHits(const std::vector<WatermarkHit>& hits, std::int64_t nominalFPS);
std::vector<QCIssue> collapsePrivacyHits(const std::vector<PrivacyHit>& hits, std::int64_t nominalFPS);

// ---- Title intelligence -------------------------------------------------------------

std::int64_t levenshteinDistance(const std::string& a, const std::string& b);
std::vector<DetectedTitleAppearance> deduplicateTitleAppearances(const std::vector<TitleHit>& hits,
                                                                 std::int64_t nominalFPS);

/// Per title (by id), the lower-case words of its text that the sampled frames do not
/// bear out as on screen.
using UnconfirmedSpellings = std::map<Uuid, std::set<std::string>>;

/// The same titles as above, and which of their spellings the frames read bear out.
/// A misreading comes and goes from frame to frame; a misspelling in the graphic is read
/// the same way every time it is sampled. So a word of a title's text is borne out when
/// it was read on two sampled frames or more (whole, or split in two by a line read in
/// pieces), at the title or at the place where it was read. A word read on one frame
/// only is a misreading when a frame sampled just before or just after (`framesRead`:
/// the frame index of every sampled frame that was read, in order) read at that place a
/// word within two edits of it that is spelt right (in the dictionary, on the ignore
/// list, or a token of `clientProperNouns`), or read whole the word it is a piece of.
/// Otherwise it is borne out unless the title was sampled again and read without it: the
/// title took hits of other frames, or such a neighbouring frame read mostly the same
/// words at that place. The next caption at the same place, or nothing, leaves a title
/// sampled once, taken as read.
/// Consults the shared spell checker.
std::vector<DetectedTitleAppearance> deduplicateTitleAppearances(const std::vector<TitleHit>& hits,
                                                                 std::int64_t nominalFPS,
                                                                 const std::vector<std::int64_t>& framesRead,
                                                                 const std::vector<std::string>& clientProperNouns,
                                                                 UnconfirmedSpellings& unconfirmed);

/// Raises a client-name or dictionary-typo finding only for words not in `unconfirmed`
/// for their title.
std::vector<QCIssue> spellcheckTitles(const std::vector<DetectedTitleAppearance>& titles,
                                      const std::vector<std::string>& clientProperNouns, std::int64_t nominalFPS,
                                      const UnconfirmedSpellings& unconfirmed = {});

/// Another reading of a sampled frame, for the spell check.
using FrameReader = std::function<std::vector<OCRLine>(const SampledVideoFrame& frame)>;

/// Whether another reading of the frame (`lines`) shows `word` (lower case), read once at
/// `place`, for a misreading: it read there a word spelt right (as for
/// deduplicateTitleAppearances; two letters are enough here) that is within two edits of
/// it, or that it is the start or end of (the first reading cut the word).
bool misreadOnSecondLook(const std::string& word, const NormalizedBox& place, const std::vector<OCRLine>& lines,
                         const std::vector<std::string>& clientProperNouns);

/// Whether another reading of the frame (`lines`) reads `word` (lower case) at `place`.
bool readsOnSecondLook(const std::string& word, const NormalizedBox& place, const std::vector<OCRLine>& lines);

struct CheckedTitles {
    std::vector<DetectedTitleAppearance> titles;
    std::vector<QCIssue> typos;
};

/// The titles of a scan and their spell check. The titles and the spellings the frames
/// bear out are those of deduplicateTitleAppearances, with a second look (`readAgain`
/// reads a frame once more, at another scale; each frame once at most) at the words the
/// spell check would name that one sampled frame alone read:
/// - a word the frames sampled round it or with it dispute (they read there a word spelt
///   right within two edits of it, or other words) is borne out when one of those frames,
///   read again, reads it there (readsOnSecondLook): it is then read on two frames. Where
///   they read there no such word spelt right, and none of them reads again any of the
///   words it disputed the word with, its own frame reading it again bears it out;
/// - a word no frame disputes is not borne out when its own frame, read again, shows it
///   for a misreading (misreadOnSecondLook).
/// The words of every reading of a title are judged so, and a finding quotes the reading
/// that holds its word. Then the spell check of spellcheckTitles.
CheckedTitles checkTitleSpelling(const std::vector<TitleHit>& hits, std::int64_t nominalFPS,
                                 const std::vector<std::int64_t>& framesRead, const std::vector<std::string>& clientProperNouns,
                                 const FrameReader& readAgain);

std::vector<QCIssue> detectSafeZoneCollisions(const std::vector<DetectedTitleAppearance>& titles,
                                              SafeZonePlatform platform);

}  // namespace VisionAIEngine
}  // namespace lumivane
