// SPDX-License-Identifier: MIT
#include "lesson.h"

#include "quiztypes.h"
#include "states.h"

#include <array>
#include <charconv>

namespace starspan {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

char foldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// The figure as the tables write it: the shortest decimal that reads back the same (4.863,
/// 39.25, 5.52), never rounded to a fixed number of places.
std::string figure(double millions)
{
    std::array<char, 32> buffer {};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), millions);
    if (error != std::errc())
        return {};
    return { buffer.data(), end };
}

/// True when a and b differ, but only in the case of ASCII letters and in blanks wherever they
/// stand: "saint paul", "SaintPaul" and "Saint Paul " against "Saint Paul".
bool differsOnlyInCaseOrBlanks(std::string_view a, std::string_view b)
{
    if (a == b)
        return false;
    std::size_t i = 0, j = 0;
    for (;;) {
        while (i < a.size() && isBlank(a[i]))
            ++i;
        while (j < b.size() && isBlank(b[j]))
            ++j;
        if (i == a.size() || j == b.size())
            return i == a.size() && j == b.size();
        if (foldCase(a[i]) != foldCase(b[j]))
            return false;
        ++i;
        ++j;
    }
}

std::string capitalLesson(int iState, std::string_view given)
{
    if (given == Capitals[iState])
        return {};
    for (int other = 1; other <= StateCount; ++other) {
        if (given == Capitals[other])
            return Capitals[other] + " is the capital of " + States[other];
    }
    if (differsOnlyInCaseOrBlanks(given, Capitals[iState]))
        return "Answers are compared exactly, letter case and blanks included";
    return {};
}

} // namespace

std::string AnswerLesson(int iQuiz, int iState, std::string_view given)
{
    if (iState < 1 || iState > StateCount)
        return {};
    switch (iQuiz) {
    case QuizCapitalsList:
    case QuizCapitalsManual:
        return capitalLesson(iState, given);
    case QuizInhabitants:
        return States[iState] + ": " + figure(Population[iState]) + " million inhabitants ("
                + std::to_string(PopulationYear) + " estimate)";
    case QuizAccession:
        return States[iState] + " joined the Union in " + std::to_string(AccYears[iState]);
    default:
        return {};
    }
}

} // namespace starspan
