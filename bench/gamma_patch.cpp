// Time of an in-place colour-tag patch of a movie that already carries `colr` and `gama`
// atoms, for a small file and a multi-gigabyte one (sparse, so it costs no disk). The patch
// reads a few atom headers and writes at most ten bytes, so both figures should be alike
// and well under 5 ms on a local disk.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LumivaneKit/media/QuickTimeAtomPatcher.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

void put32(Bytes& b, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put64(Bytes& b, std::uint64_t v) {
    put32(b, static_cast<std::uint32_t>(v >> 32));
    put32(b, static_cast<std::uint32_t>(v));
}
void putText(Bytes& b, const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(t[i]));
}
Bytes atom(const char* type, const Bytes& payload) {
    Bytes b;
    put32(b, static_cast<std::uint32_t>(payload.size() + 8));
    putText(b, type);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const auto& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

// ftyp, an mdat of `mediaBytes` (64-bit header), then a moov whose video entry has
// colr and gama atoms and whose chunk offsets point into the mdat.
fs::path makeMovie(const fs::path& folder, const std::string& name, std::uint64_t mediaBytes) {
    Bytes ftyp;
    putText(ftyp, "qt  ");
    put32(ftyp, 0);
    putText(ftyp, "qt  ");
    const Bytes ftypAtom = atom("ftyp", ftyp);

    Bytes hdlr(4, 0);
    putText(hdlr, "mhlr");
    putText(hdlr, "vide");
    hdlr.resize(hdlr.size() + 13, 0);
    Bytes colr;
    putText(colr, "nclc");
    put32(colr, 0x00010002);
    colr.push_back(0);
    colr.push_back(1);
    Bytes gama;
    put32(gama, 0x00026666);
    Bytes entry(78, 0);
    entry = cat({entry, atom("avcC", Bytes(16, 1)), atom("colr", colr), atom("gama", gama)});
    Bytes stsd;
    put32(stsd, 0);
    put32(stsd, 1);
    stsd = cat({stsd, atom("avc1", entry)});
    Bytes co64;
    put32(co64, 0);
    put32(co64, 2);
    put64(co64, ftypAtom.size() + 16);
    put64(co64, ftypAtom.size() + 16 + mediaBytes / 2);
    const Bytes stbl = atom("stbl", cat({atom("stsd", stsd), atom("co64", co64)}));
    const Bytes trak = atom("trak", atom("mdia", cat({atom("hdlr", hdlr), atom("minf", stbl)})));
    const Bytes moov = atom("moov", cat({atom("mvhd", Bytes(100, 0)), trak}));

    Bytes mdatHeader;
    put32(mdatHeader, 1);
    putText(mdatHeader, "mdat");
    put64(mdatHeader, mediaBytes + 16);

    const fs::path path = folder / name;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(ftypAtom.data()), static_cast<std::streamsize>(ftypAtom.size()));
        out.write(reinterpret_cast<const char*>(mdatHeader.data()), static_cast<std::streamsize>(mdatHeader.size()));
    }
    fs::resize_file(path, ftypAtom.size() + 16 + mediaBytes);  // sparse media data
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(moov.data()), static_cast<std::streamsize>(moov.size()));
    return path;
}

fs::path benchFolder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "lumivane-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        return fs::path(pattern);
    }();
    return folder;
}

void patchInPlace(benchmark::State& state) {
    const auto mediaBytes = static_cast<std::uint64_t>(state.range(0));
    const fs::path movie = makeMovie(benchFolder(), "movie_" + std::to_string(mediaBytes) + ".mov", mediaBytes);
    bool flip = false;
    double lastReported = 0;
    for (auto _ : state) {
        const auto target = flip ? lumivane::GammaPatchTarget::rec709Broadcast : lumivane::GammaPatchTarget::rec709QuickTime;
        const auto result = lumivane::QuickTimeAtomPatcher::patchColorTags(movie, target, true);
        lastReported = result.elapsedMilliseconds;
        if (result.insertedNewAtom) state.SkipWithError("unexpected insertion");
        flip = !flip;
    }
    state.counters["file_MB"] = static_cast<double>(fs::file_size(movie)) / 1e6;
    state.counters["reported_ms"] = lastReported;
    fs::remove(movie);
}

BENCHMARK(patchInPlace)->Arg(1 << 20)->Arg(std::int64_t{6} << 30)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(benchFolder(), ec);
    return 0;
}
