// SPDX-License-Identifier: MIT
#pragma once

#include "answertables.h"

#include <span>
#include <string>
#include <string_view>

namespace starspan {

/// Quiz types 1..6.
enum QuizKind : int {
    QuizCapitalsList = 1,
    QuizCapitalsManual = 2,
    QuizInhabitants = 3,
    QuizAccession = 4,
    QuizFlags = 5,
    QuizSeals = 6,
};

/// Where the answer of a quiz type is entered.
enum class AnswerInput {
    ChoiceList, ///< an editable list: pick an entry or type
    TextField, ///< typed, or filled by the picture picker
};

/// Which answer table feeds the choice list of a quiz type.
enum class ChoiceSource { None, Capitals, InhGroups, AccGroups };

/// Everything the window needs to set itself up for one quiz type.
struct QuizTypeInfo
{
    std::string_view menuText; ///< entry under "Selection"
    std::string_view menuName; ///< that entry's object name
    AnswerInput input;
    ChoiceSource choices;
    std::string_view pickerCaption; ///< "Flag"/"Seal", or empty when the picker button is hidden
};

extern const IndexedArray<QuizTypeInfo, 1, QuizTypeCount> QuizTypes;

/// "Starspan : " + QuizTitles[t] + "."
[[nodiscard]] std::string QuizTitle(int iQuiz);

/// The choice list of a quiz type, in display order; empty for typed answers.
[[nodiscard]] std::span<const std::string> QuizChoices(int iQuiz, const TArrayS &aCapitals,
                                                       const TAccGroups &aAccGroups,
                                                       const TInhGroups &aInhGroups);

/// The expected answer for state index iState in quiz type iQuiz; the empty
/// string for a type outside 1..6.
[[nodiscard]] std::string GetAnswer(int iQuiz, int iState, const TArrayS &capitals,
                                    const TArrayS &aAccessions, const TArrayS &aInhabitants);

/// The picture file name of a state index: the number in decimal followed by ".jpg".
[[nodiscard]] std::string PictureName(int number);

} // namespace starspan
