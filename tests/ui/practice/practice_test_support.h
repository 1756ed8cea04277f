#pragma once

// What the practice tests share: a seeded random source and the deck and
// phrases of their small world.

#include "core/randomness.h"

#include "../support/screen_world.h"

#include <random>
#include <string>

namespace mivor::test {

// A Mersenne Twister with a fixed seed, so every run shuffles alike.
class SeededRandomness final : public core::Randomness {
public:
    explicit SeededRandomness(unsigned seed = 7) : m_engine(seed) {}
    double nextDouble() override { return std::uniform_real_distribution<double>(0.0, 1.0)(m_engine); }

private:
    std::mt19937_64 m_engine;
};

inline const std::string kPracticeD1 = "0190b000-0000-7000-8000-0000000000d1";
inline const std::string kPracticeD2 = "0190b000-0000-7000-8000-0000000000d2";
inline const std::string kPracticeP1 = "0190b000-0000-7000-8000-0000000000a1";
inline const std::string kPracticeP2 = "0190b000-0000-7000-8000-0000000000a2";
inline const std::string kPracticeP3 = "0190b000-0000-7000-8000-0000000000a3";
inline const std::string kPracticeQ1 = "0190b000-0000-7000-8000-0000000000b1";
inline const std::string kPracticeQ2 = "0190b000-0000-7000-8000-0000000000b2";

// D1 "Deutsch" (deu → [eng]) with P1 "Guten Morgen"/"Good morning", P2
// "Danke schön"/"Thank you very much", P3 "Bis später"/"See you later"; D2
// "Español" with Q1, Q2.
inline void fillPracticeWorld(ScreenWorld& world) {
    world.decks = {ScreenWorld::makeDeck(kPracticeD1, "Deutsch"), ScreenWorld::makeDeck(kPracticeD2, "Español")};
    world.lastUsedDeck = kPracticeD1;
    for (const auto& phrase : {ScreenWorld::makePhrase(kPracticeP1, kPracticeD1, "Guten Morgen", "Good morning"),
                               ScreenWorld::makePhrase(kPracticeP2, kPracticeD1, "Danke schön", "Thank you very much"),
                               ScreenWorld::makePhrase(kPracticeP3, kPracticeD1, "Bis später", "See you later"),
                               ScreenWorld::makePhrase(kPracticeQ1, kPracticeD2, "Hola", "Hello"),
                               ScreenWorld::makePhrase(kPracticeQ2, kPracticeD2, "Gracias", "Thanks")}) {
        world.phrases[phrase.phraseUuid] = phrase;
    }
    world.practicePool[kPracticeD1] = {kPracticeP1, kPracticeP2, kPracticeP3};
    world.practicePool[kPracticeD2] = {kPracticeQ1, kPracticeQ2};
}

}  // namespace mivor::test
