// SPDX-License-Identifier: MIT
#pragma once

#include "answertables.h"

#include <optional>
#include <string>

namespace starspan {

inline constexpr int QuizLength = StateCount;

/// Band of a success rate: Low below 50 %, Middle from 50 to 59 %, High from 60 %.
enum class Band { Low, Middle, High };

/// The success rate in whole percent: correct / questions, then times 100.0,
/// rounded half to even. 0 when no question has been asked.
[[nodiscard]] int SuccessRate(int correct, int questions);
[[nodiscard]] Band BandOf(int percent);

/// A question just asked.
struct Question
{
    int iState; ///< state index 1..50
    std::string name; ///< States[iState]
    bool firstOfQuiz; ///< true for the first question: the quiz type is now locked
};

/// Everything the window shows after an answer.
struct Evaluation
{
    bool correct;
    std::string expected;
    int questions;
    int correctCount;
    int percent;
    Band band;
    bool finished; ///< the fiftieth answer: the quiz has ended
};

/// The question-and-answer cycle, independent of any window: fifty states in
/// random order without repetition, drawn from the program's random source.
class QuizCycle
{
public:
    explicit QuizCycle(const AnswerTables &tables) : m_tables(tables) { }

    /// Sets the quiz type 1..6 used by the next evaluations.
    void setQuiz(int type) { m_iQuiz = type; }

    /// Resets the counters; the done-marks are cleared by the next quiz's first question.
    void NewQuiz();

    /// Draws a state not yet asked in this quiz; nothing once fifty were asked.
    [[nodiscard]] std::optional<Question> Ask();

    /// Scores an answer against the expected one, byte for byte.
    [[nodiscard]] Evaluation Evaluate(const std::string &given);

    [[nodiscard]] int iQuiz() const { return m_iQuiz; }
    [[nodiscard]] int iQuestions() const { return m_iQuestions; }
    [[nodiscard]] int iCorrect() const { return m_iCorrect; }
    [[nodiscard]] int iState() const { return m_iState; }

private:
    const AnswerTables &m_tables;
    int m_iQuiz = 1;
    int m_iQuestions = 0;
    int m_iCorrect = 0;
    int m_iState = 0;
    IndexedArray<bool, 1, StateCount> m_aStatesDone {};
};

} // namespace starspan
