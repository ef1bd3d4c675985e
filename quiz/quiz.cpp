// SPDX-License-Identifier: MIT
#include "quiz.h"

#include "quiztypes.h"
#include "random.h"

#include <cmath>

namespace starspan {

int SuccessRate(int correct, int questions)
{
    if (questions <= 0)
        return 0;
    // Division first: 23 of 40 is 57.49999... and must give 57, not 58.
    const double rate = static_cast<double>(correct) / static_cast<double>(questions) * 100.0;
    // std::nearbyint rounds in the default mode, to nearest with halves to even.
    return static_cast<int>(std::nearbyint(rate));
}

Band BandOf(int percent)
{
    if (percent < 50)
        return Band::Low;
    if (percent < 60)
        return Band::Middle;
    return Band::High;
}

void QuizCycle::NewQuiz()
{
    m_iQuestions = 0;
    m_iCorrect = 0;
}

std::optional<Question> QuizCycle::Ask()
{
    // The counter stays at fifty once the quiz is complete.
    if (m_iQuestions >= QuizLength)
        return std::nullopt;
    ++m_iQuestions;
    const bool first = m_iQuestions == 1;
    if (first)
        m_aStatesDone.fill(false);
    do
        m_iState = static_cast<int>(Random().draw(StateCount)) + 1;
    while (m_aStatesDone[m_iState]);
    m_aStatesDone[m_iState] = true;
    return Question { m_iState, States[m_iState], first };
}

Evaluation QuizCycle::Evaluate(const std::string &given)
{
    Evaluation result;
    result.expected
            = GetAnswer(m_iQuiz, m_iState, Capitals, m_tables.aAccessions, m_tables.aInhabitants);
    result.correct = given == result.expected;
    if (result.correct)
        ++m_iCorrect;
    result.questions = m_iQuestions;
    result.correctCount = m_iCorrect;
    result.percent = SuccessRate(m_iCorrect, m_iQuestions);
    result.band = BandOf(result.percent);
    result.finished = m_iQuestions == QuizLength;
    return result;
}

} // namespace starspan
