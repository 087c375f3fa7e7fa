// Misspellings in captions shown back to back at one place (burnt-in subtitles, chained
// lower thirds): how many of them the spell check of titles reports, and how many typos
// it invents, with the title rules as built and with the clustering alone (no judgement
// of which spellings the frames bear out). The frames are sampled by the frame scanner
// and read by the text recognition as a scan does; the rules then run on the same
// readings.
//
// The corpus is made at run time with the ffmpeg command line (see
// tests/support/CaptionMovies.h): chains of seven captions, three misspelt ones each
// between two spelt right, every caption shown for 1.0, 1.4 or 2.0 s, the chain starting
// at two times against the scanner's sampling clock. Two sets of 36 movies:
//   tuning: colour bars scrolling (boxed captions), noise (outlined), a panned
//           photograph (drop shadow); DejaVu Sans Bold and Liberation Sans Bold;
//           640x360, bottom centre;
//   check:  drifting gradients and two other panned photographs; DejaVu Serif Bold and
//           Liberation Sans Regular; 854x480, more compression, at the lower left in
//           every other movie; other words and start times.
// Per set and caption length: the misspellings planted, those read right on at least one
// sampled frame, those reported, and the typos named for words that are not a planted
// misspelling nor within two edits of one (invented: misreadings of captions spelt
// right, mostly). Also without the second look at words read on one frame alone (the
// frames' own evidence only).
//
//   bench_chained_captions [--set tuning|check] [--verbose] [--save FILE | --load FILE]
//                          [movie ...]
// --verbose lists, per movie, every line read per sampled frame and every typo reported.
// --save writes the readings (and the second looks) to FILE as it goes; --load measures
// the rules on readings saved before instead of making and reading the movies (the reading takes minutes per
// set, the rules a moment).
// With movies named, it lists that for each of them instead of measuring the corpus.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "LumivaneKit/media/MediaInspector.h"
#include "LumivaneKit/platform/spell/UnicodeText.h"
#include "LumivaneKit/video/VideoFrameScanner.h"
#include "LumivaneKit/video/VisionAIEngine.h"
#include "support/CaptionMovies.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace lumivane;
using namespace lumivane::VisionAIEngine;

namespace {

const std::string kFonts = "/usr/share/fonts/truetype/";

struct Set {
    const char* name;
    std::vector<std::string> grounds;
    std::vector<std::string> fonts;
    std::vector<double> starts;
    int width, height, crf;
    bool sometimesLowerLeft;
    std::vector<std::string> misspelt;  // captions with one misspelt word each, that word first in `planted`
    std::vector<std::string> planted;
    std::vector<std::string> right;     // captions spelt right
};

const std::vector<Set>& sets() {
    static const std::vector<Set> all = {
        {"tuning",
         {"bars", "noise", "coffee.png"},
         {kFonts + "dejavu/DejaVuSans-Bold.ttf", kFonts + "liberation2/LiberationSans-Bold.ttf"},
         {0.0, 0.45},
         640, 360, 23, false,
         {"Project Managment Team", "Please Recieve Our Thanks", "Local Goverment Office", "Definately Worth Watching",
          "Seperate Entrance Ahead", "Accomodation Included Tonight"},
         {"Managment", "Recieve", "Goverment", "Definately", "Seperate", "Accomodation"},
         {"Quarterly Sales Review", "Annual Budget Meeting", "Welcome to the Studio", "Thanks for Watching",
          "Regional Office Tour", "Customer Service Desk", "Morning News Update", "Chief Financial Officer"}},
        {"check",
         {"gradient", "chelsea.png", "rocket.jpg"},
         {kFonts + "dejavu/DejaVuSerif-Bold.ttf", kFonts + "liberation2/LiberationSans-Regular.ttf"},
         {0.2, 0.65},
         854, 480, 28, true,
         {"Enviroment Awards Night", "We Acheive Great Things", "It Occured Last Spring", "See You Tommorow Morning",
          "The Begining of Summer", "Untill Next Season"},
         {"Enviroment", "Acheive", "Occured", "Tommorow", "Begining", "Untill"},
         {"Lakeside Lights Festival", "Community Garden Project", "Evening Weather Forecast", "Board of Directors",
          "Science Fair Winners", "Spring Concert Series", "Station Platform Two", "Mountain Rescue Volunteers"}},
    };
    return all;
}

std::string quoted(const std::string& title) {
    const auto open = title.find('"'), close = title.rfind('"');
    return open == std::string::npos || close <= open ? title : title.substr(open + 1, close - open - 1);
}

std::set<std::string> typosOf(const std::vector<QCIssue>& issues) {
    std::set<std::string> out;
    for (const auto& issue : issues) {
        if (issue.category == QCCategory::titleTypo) out.insert(unicode::toLower(quoted(issue.title)));
    }
    return out;
}

// The title hits of the sampled frames, as the text recognition suite makes them.
struct Readings {
    std::vector<TitleHit> hits;
    std::vector<std::int64_t> framesRead;
};

Readings readFrames(const std::vector<SampledVideoFrame>& frames) {
    std::vector<const SampledVideoFrame*> selected;
    for (const auto& f : frames) {
        if (f.meanLuma >= 0.02f && f.cgImage) selected.push_back(&f);
    }
    std::vector<std::vector<OCRLine>> lines(selected.size());
    // Two frames in recognition at a time, as in a scan.
    for (std::size_t i = 0; i < selected.size(); i += 2) {
        std::vector<std::future<void>> pair;
        for (std::size_t j = i; j < std::min(i + 2, selected.size()); ++j) {
            pair.push_back(std::async(std::launch::async, [&, j] { lines[j] = recognizeText(*selected[j]->cgImage.rgb(), false); }));
        }
        for (auto& p : pair) p.get();
    }
    std::vector<std::string> needles = mediaOfflineKeywords();
    for (const auto& s : stockWatermarkSignatures()) needles.push_back(s.needle);
    Readings out;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        out.framesRead.push_back(selected[i]->frameIndex);
        for (const auto& line : lines[i]) {
            if (line.confidence < ocr::kReadAsTextConfidence || unicode::graphemeCount(line.text) < 3) continue;
            const std::string lower = unicode::toLower(line.text);
            if (std::any_of(needles.begin(), needles.end(), [&](const std::string& n) { return lower.find(n) != std::string::npos; }) ||
                containsSecret(line.text)) {
                continue;
            }
            out.hits.push_back(TitleHit{*selected[i], line.text, line.box});
        }
    }
    std::sort(out.framesRead.begin(), out.framesRead.end());
    return out;
}

// One movie of the corpus as read: what was planted in it, the title hits and the lines
// read again.
struct Record {
    std::string set, ground, font;
    double length = 0, start = 0;
    std::int64_t fps = 25;
    std::vector<std::string> planted;
    Readings read;
    std::map<std::int64_t, std::vector<OCRLine>> looks;  // frames read again
    int looksMissing = 0;  // asked for on saved readings that do not hold them
};

Record readMovie(const fs::path& path, const ScanConfiguration& config) {
    const VideoMediaInfo info = MediaInspector::inspect(path);
    const auto scanned = VideoFrameScanner::scan(info, config, [](const ScanProgress&) {});
    Record r;
    r.read = readFrames(scanned.sampledFrames);
    r.fps = nominalFPS(info.frameRate);
    return r;
}

struct Outcome {
    std::set<std::string> built;  // the typos named, in lower case
    std::set<std::string> frames;  // without the second look
    std::set<std::string> alone;
};

// Lines read again come from the frame while its picture is at hand, and are kept;
// saved readings give them back.
Outcome judge(Record& r) {
    const std::vector<std::string> noClient;
    Outcome out;
    const FrameReader readAgain = [&r](const SampledVideoFrame& frame) {
        if (const auto known = r.looks.find(frame.frameIndex); known != r.looks.end()) return known->second;
        if (!frame.cgImage) {
            ++r.looksMissing;
            return std::vector<OCRLine>{};
        }
        return r.looks.emplace(frame.frameIndex, VisionAIEngine::readAgainSmaller(*frame.cgImage.rgb(), false)).first->second;
    };
    out.built = typosOf(checkTitleSpelling(r.read.hits, r.fps, r.read.framesRead, noClient, readAgain).typos);
    UnconfirmedSpellings unconfirmed;
    const auto titles = deduplicateTitleAppearances(r.read.hits, r.fps, r.read.framesRead, noClient, unconfirmed);
    out.frames = typosOf(spellcheckTitles(titles, noClient, r.fps, unconfirmed));
    out.alone = typosOf(spellcheckTitles(deduplicateTitleAppearances(r.read.hits, r.fps), noClient, r.fps));
    return out;
}

void list(const Record& r, const Outcome& o) {
    std::int64_t frame = -1;
    for (const auto& h : r.read.hits) {
        if (h.frame.frameIndex != frame) {
            frame = h.frame.frameIndex;
            std::printf("    %6.2f s:", h.frame.timeSeconds);
        }
        std::printf(" \"%s\"", h.text.c_str());
        if (&h == &r.read.hits.back() || (&h + 1)->frame.frameIndex != frame) std::printf("\n");
    }
    for (const auto& [frame, lines] : r.looks) {
        std::printf("    read again at %lld:", static_cast<long long>(frame));
        for (const auto& line : lines) std::printf(" \"%s\" %.2f", line.text.c_str(), line.confidence);
        std::printf("\n");
    }
    std::printf("  as built:");
    for (const auto& w : o.built) std::printf(" %s", w.c_str());
    std::printf("\n  without the second look:");
    for (const auto& w : o.frames) std::printf(" %s", w.c_str());
    std::printf("\n  clustering alone:");
    for (const auto& w : o.alone) std::printf(" %s", w.c_str());
    std::printf("\n");
}

void save(std::FILE* out, const Record& r) {
    std::fprintf(out, "movie\t%s\t%s\t%s\t%.3f\t%.3f\t%lld\n", r.set.c_str(), r.ground.c_str(), r.font.c_str(), r.length, r.start,
                 static_cast<long long>(r.fps));
    for (const auto& p : r.planted) std::fprintf(out, "planted\t%s\n", p.c_str());
    for (const auto f : r.read.framesRead) std::fprintf(out, "frame\t%lld\n", static_cast<long long>(f));
    for (const auto& h : r.read.hits) {
        std::fprintf(out, "hit\t%lld\t%.17g\t%.17g\t%.17g\t%.17g\t%.17g\t%s\n", static_cast<long long>(h.frame.frameIndex),
                     h.frame.timeSeconds, h.box.x, h.box.y, h.box.width, h.box.height, h.text.c_str());
    }
    for (const auto& [frame, lines] : r.looks) {
        std::fprintf(out, "look\t%lld\n", static_cast<long long>(frame));
        for (const auto& line : lines) {
            std::fprintf(out, "again\t%.9g\t%.17g\t%.17g\t%.17g\t%.17g\t%s\n", line.confidence, line.box.x, line.box.y,
                         line.box.width, line.box.height, line.text.c_str());
        }
    }
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) out.push_back(line.substr(from, tab - from));
    out.push_back(line.substr(from));
    return out;
}

std::vector<Record> load(const fs::path& path) {
    std::vector<Record> out;
    std::vector<OCRLine>* look = nullptr;
    std::istringstream in(test::readFileBytes(path));
    for (std::string line; std::getline(in, line);) {
        const auto f = fields(line);
        if (f[0] == "movie" && f.size() == 7) {
            out.emplace_back();
            out.back().set = f[1];
            out.back().ground = f[2];
            out.back().font = f[3];
            out.back().length = std::stod(f[4]);
            out.back().start = std::stod(f[5]);
            out.back().fps = std::stoll(f[6]);
        } else if (!out.empty() && f[0] == "planted" && f.size() == 2) {
            out.back().planted.push_back(f[1]);
        } else if (!out.empty() && f[0] == "frame" && f.size() == 2) {
            out.back().read.framesRead.push_back(std::stoll(f[1]));
        } else if (!out.empty() && f[0] == "hit" && f.size() == 8) {
            SampledVideoFrame frame;
            frame.frameIndex = std::stoll(f[1]);
            frame.timeSeconds = std::stod(f[2]);
            frame.meanLuma = 0.5f;
            out.back().read.hits.push_back(
                TitleHit{frame, f[7], NormalizedBox{std::stod(f[3]), std::stod(f[4]), std::stod(f[5]), std::stod(f[6])}});
        } else if (!out.empty() && f[0] == "look" && f.size() == 2) {
            look = &out.back().looks[std::stoll(f[1])];
        } else if (look && f[0] == "again" && f.size() == 7) {
            look->push_back(OCRLine{f[6], std::stof(f[1]),
                                    NormalizedBox{std::stod(f[2]), std::stod(f[3]), std::stod(f[4]), std::stod(f[5])}});
        } else {
            throw std::runtime_error("not a line of saved readings: " + line);
        }
    }
    return out;
}

struct Tally {
    int planted = 0, readRight = 0, built = 0, frames = 0, clusteringAlone = 0, inventedBuilt = 0, inventedFrames = 0,
        inventedAlone = 0, movies = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string only;
    bool verbose = false;
    fs::path saveTo, loadFrom;
    std::vector<fs::path> movies;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--verbose")) {
            verbose = true;
        } else if (!std::strcmp(argv[i], "--set") && i + 1 < argc) {
            only = argv[++i];
        } else if (!std::strcmp(argv[i], "--save") && i + 1 < argc) {
            saveTo = argv[++i];
        } else if (!std::strcmp(argv[i], "--load") && i + 1 < argc) {
            loadFrom = argv[++i];
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr, "usage: bench_chained_captions [--set tuning|check] [--verbose] [--save FILE | --load FILE] "
                                 "[movie ...]\n");
            return 2;
        } else {
            movies.emplace_back(argv[i]);
        }
    }
    const ScanConfiguration config = test::titlesOnlyScan();
    if (!movies.empty()) {
        for (const auto& path : movies) {
            std::printf("%s\n", path.c_str());
            Record r = readMovie(path, config);
            const Outcome o = judge(r);
            list(r, o);
        }
        return 0;
    }

    std::vector<Record> records;
    if (!loadFrom.empty()) {
        for (auto& r : load(loadFrom)) {
            if (only.empty() || r.set == only) records.push_back(std::move(r));
        }
    } else {
        char pattern[] = "/tmp/lumivane-captions-bench-XXXXXX";
        if (!mkdtemp(pattern)) return 1;
        const fs::path scratch = pattern;
        std::FILE* saved = saveTo.empty() ? nullptr : std::fopen(saveTo.c_str(), "w");
        if (!saveTo.empty() && !saved) {
            std::fprintf(stderr, "cannot write %s\n", saveTo.c_str());
            return 1;
        }
        for (const auto& set : sets()) {
            if (!only.empty() && only != set.name) continue;
            int movie = 0;
            for (const double length : {1.0, 1.4, 2.0}) {
                for (const auto& ground : set.grounds) {
                    for (const auto& font : set.fonts) {
                        for (const double start : set.starts) {
                            // Seven captions, misspelt ones between right ones; the words
                            // turn from one movie to the next.
                            std::vector<std::string> texts, planted;
                            for (int k = 0; k < 7; ++k) {
                                if (k % 2 == 0) {
                                    texts.push_back(set.right[(movie * 4 + k / 2) % set.right.size()]);
                                } else {
                                    const std::size_t m = (movie * 3 + k / 2) % set.misspelt.size();
                                    texts.push_back(set.misspelt[m]);
                                    planted.push_back(set.planted[m]);
                                }
                            }
                            test::CaptionMovie recipe;
                            recipe.ground = ground;
                            recipe.width = set.width;
                            recipe.height = set.height;
                            recipe.crf = set.crf;
                            recipe.lowerLeft = set.sometimesLowerLeft && movie % 2 == 1;
                            recipe.captions = test::chainedCaptions(texts, start, length, font);
                            recipe.seconds = start + 7 * length + 0.5;
                            const fs::path path = scratch / ("movie" + std::to_string(movie++) + ".mp4");
                            std::vector<std::string> command = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
                            const auto args = test::captionMovieArgs(recipe);
                            command.insert(command.end(), args.begin(), args.end());
                            command.insert(command.end(), {"-threads", std::to_string(test::kFixtureEncoderThreads), path.string()});
                            const auto made = test::runCommand(command);
                            if (made.exitCode != 0) {
                                std::fprintf(stderr, "ffmpeg could not make %s: %s\n", path.c_str(), made.output.c_str());
                                return 1;
                            }
                            Record r = readMovie(path, config);
                            fs::remove(path);
                            r.set = set.name;
                            r.ground = ground;
                            r.font = fs::path(font).filename().string();
                            r.length = length;
                            r.start = start;
                            r.planted = planted;
                            judge(r);  // the second looks, while the frames are at hand
                            if (saved) {
                                save(saved, r);
                                std::fflush(saved);
                            }
                            records.push_back(std::move(r));
                        }
                    }
                }
            }
        }
        if (saved) std::fclose(saved);
        fs::remove_all(scratch);
    }

    // Per set and caption length.
    std::map<std::string, std::map<double, Tally>> tallies;
    int looksMissing = 0;
    for (auto& r : records) {
        const Outcome o = judge(r);
        looksMissing += r.looksMissing;
        std::set<std::string> wordsRead;
        for (const auto& h : r.read.hits) {
            for (const auto& w : unicode::splitWords(h.text, unicode::WordKind::letters, 3)) wordsRead.insert(unicode::toLower(w));
        }
        std::set<std::string> planted;
        for (const auto& p : r.planted) planted.insert(unicode::toLower(p));
        Tally& t = tallies[r.set][r.length];
        ++t.movies;
        // A typo named in another spelling of a planted word (a misreading of it) is
        // neither counted as found nor as invented.
        auto nearPlanted = [&](const std::string& w) {
            return std::any_of(planted.begin(), planted.end(), [&](const std::string& p) { return levenshteinDistance(w, p) <= 2; });
        };
        for (const auto& p : planted) {
            ++t.planted;
            t.readRight += wordsRead.count(p) ? 1 : 0;
            t.built += o.built.count(p) ? 1 : 0;
            t.frames += o.frames.count(p) ? 1 : 0;
            t.clusteringAlone += o.alone.count(p) ? 1 : 0;
        }
        for (const auto& w : o.built) t.inventedBuilt += nearPlanted(w) ? 0 : 1;
        for (const auto& w : o.frames) t.inventedFrames += nearPlanted(w) ? 0 : 1;
        for (const auto& w : o.alone) t.inventedAlone += nearPlanted(w) ? 0 : 1;
        if (verbose) {
            std::printf("%s %.1f s, %s, %s, start %.2f:", r.set.c_str(), r.length, r.ground.c_str(), r.font.c_str(), r.start);
            for (const auto& p : r.planted) std::printf(" %s", p.c_str());
            std::printf("\n");
            list(r, o);
        }
    }
    for (const auto& [set, byLength] : tallies) {
        std::printf("\nset %s (3 misspellings per movie; found / invented)\n", set.c_str());
        std::printf("%-8s %6s %7s %10s %14s %16s %16s\n", "caption", "movies", "planted", "read right", "as built",
                    "no second look", "clustering alone");
        for (const auto& [length, t] : byLength) {
            std::printf("%-6.1f s %6d %7d %10d %8d / %3d %10d / %3d %10d / %3d\n", length, t.movies, t.planted, t.readRight,
                        t.built, t.inventedBuilt, t.frames, t.inventedFrames, t.clusteringAlone, t.inventedAlone);
        }
    }
    if (looksMissing) std::printf("\n%d second looks were not in the saved readings: taken as reading nothing\n", looksMissing);
    return 0;
}
