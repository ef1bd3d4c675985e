// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace starspan {

/// What an answer in quiz type iQuiz about state iState teaches beyond right or wrong: one line
/// of plain text built from the state tables, or the empty string when there is nothing to add.
/// - inhabitants (3): the state's figure and the year of the estimate, after any answer;
/// - accession years (4): the state's exact year, after any answer;
/// - capitals (1, 2), only when `given` is wrong: which state has `given` as its capital when it
///   is one exactly as the tables write it, or that answers are compared exactly when it differs
///   from the right capital only in letter case or blanks;
/// - every other type, or a state index outside 1..50: nothing.
/// `given` is only compared, never copied into the lesson, so no typed text can reach it.
[[nodiscard]] std::string AnswerLesson(int iQuiz, int iState, std::string_view given);

} // namespace starspan
