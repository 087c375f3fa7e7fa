#pragma once
// The English spell checker: one Hunspell en_US dictionary for the whole process,
// loaded on first use. Hunspell is not thread-safe, so every call takes the
// checker's lock; callers on any thread may use it at the same time.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Hunspell;

namespace lumivane {

class SpellChecker {
public:
    /// The shared checker. Throws LumivaneError (domain "Lumivane.SpellCheck") when
    /// the en_US dictionary cannot be found.
    static SpellChecker& shared();

    /// True when the single word is spelt correctly (dictionary forms, capitalised and
    /// all-capital forms included). An empty word counts as correct.
    bool isCorrect(const std::string& word);

    /// The dictionary's guesses for a word, best first; empty when it has none.
    std::vector<std::string> guesses(const std::string& word);

    ~SpellChecker();

private:
    SpellChecker();
    std::mutex mutex_;
    std::unique_ptr<Hunspell> hunspell_;
};

}  // namespace lumivane
