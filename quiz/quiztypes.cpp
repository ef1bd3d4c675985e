// SPDX-License-Identifier: MIT
#include "quiztypes.h"

namespace starspan {

const IndexedArray<QuizTypeInfo, 1, QuizTypeCount> QuizTypes {
    { "Capitals (list)", "mSelCapitalsList", AnswerInput::ChoiceList, ChoiceSource::Capitals, "" },
    { "Capitals (manual)", "mSelCapitalsManual", AnswerInput::TextField, ChoiceSource::None, "" },
    { "Inhabitants", "mSelInhabitants", AnswerInput::ChoiceList, ChoiceSource::InhGroups, "" },
    { "Accession years", "mSelAccession", AnswerInput::ChoiceList, ChoiceSource::AccGroups, "" },
    { "State flags", "mSelFlags", AnswerInput::TextField, ChoiceSource::None, "Flag" },
    { "State seals", "mSelSeals", AnswerInput::TextField, ChoiceSource::None, "Seal" },
};

std::string QuizTitle(int iQuiz)
{
    return "Starspan : " + QuizTitles[iQuiz] + ".";
}

std::span<const std::string> QuizChoices(int iQuiz, const TArrayS &aCapitals,
                                         const TAccGroups &aAccGroups, const TInhGroups &aInhGroups)
{
    switch (QuizTypes[iQuiz].choices) {
    case ChoiceSource::Capitals:
        return { aCapitals.begin(), aCapitals.end() };
    case ChoiceSource::InhGroups:
        return { aInhGroups.begin(), aInhGroups.end() };
    case ChoiceSource::AccGroups:
        return { aAccGroups.begin(), aAccGroups.end() };
    case ChoiceSource::None:
        break;
    }
    return {};
}

std::string GetAnswer(int iQuiz, int iState, const TArrayS &capitals, const TArrayS &aAccessions,
                      const TArrayS &aInhabitants)
{
    std::string answer;
    switch (iQuiz) {
    case QuizCapitalsList:
    case QuizCapitalsManual:
        answer = capitals[iState];
        break;
    case QuizInhabitants:
        answer = aInhabitants[iState];
        break;
    case QuizAccession:
        answer = aAccessions[iState];
        break;
    case QuizFlags:
    case QuizSeals:
        answer = PictureName(iState);
        break;
    default:
        break;
    }
    return answer;
}

std::string PictureName(int number)
{
    return std::to_string(number) + ".jpg";
}

} // namespace starspan
