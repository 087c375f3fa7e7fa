/*
 * Looks for the en_US dictionary in a fixed list of folders, loads it into a single Hunspell
 * object on the first call of shared(), and answers spelling queries through that object under one
 * mutex.
 */
#include "LumivaneKit/platform/spell/SpellChecker.h"

#include <hunspell.hxx>

#include <filesystem>

#include "LumivaneKit/model/Errors.h"

namespace lumivane {

namespace {

std::filesystem::path dictionaryFolder() {
    for (const char* dir : {"/usr/share/hunspell", "/usr/share/myspell/dicts", "/usr/share/myspell"}) {
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::path(dir) / "en_US.dic", ec)) return dir;
    }
    return {};
}

}  // namespace

SpellChecker::SpellChecker() {
    const auto dir = dictionaryFolder();
    if (dir.empty()) throw LumivaneError("Lumivane.SpellCheck", 1, "The en_US spelling dictionary is not installed.");
    hunspell_ = std::make_unique<Hunspell>((dir / "en_US.aff").c_str(), (dir / "en_US.dic").c_str());
}

// Defined here because destroying the unique_ptr needs the complete Hunspell type, which the
// header only forward-declares.
SpellChecker::~SpellChecker() = default;

// If the constructor throws, the static stays uninitialised, so a later call searches for the
// dictionary again.
SpellChecker& SpellChecker::shared() {
    // Loaded once, kept for the life of the process.
    static SpellChecker* instance = new SpellChecker;
    return *instance;
}

bool SpellChecker::isCorrect(const std::string& word) {
    if (word.empty()) return true;
    std::lock_guard lock(mutex_);
    return hunspell_->spell(word);
}

std::vector<std::string> SpellChecker::guesses(const std::string& word) {
    if (word.empty()) return {};
    std::lock_guard lock(mutex_);
    return hunspell_->suggest(word);
}

}  // namespace lumivane
