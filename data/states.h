// SPDX-License-Identifier: MIT
#pragma once

#include "indexedarray.h"

#include <string>

namespace starspan {

inline constexpr int StateCount = 50;
inline constexpr int InhGroupCount = 15;
inline constexpr int AccGroupCount = 21;
inline constexpr int QuizTypeCount = 6;

using TArrayS = IndexedArray<std::string, 1, StateCount>;
using TInhGroups = IndexedArray<std::string, 1, InhGroupCount>;
using TAccGroups = IndexedArray<std::string, 1, AccGroupCount>;

using TPopulation = IndexedArray<double, 1, StateCount>;
using TAccYears = IndexedArray<int, 1, StateCount>;
using TInhLimits = IndexedArray<double, 1, InhGroupCount + 1>;
using TAccLimits = IndexedArray<double, 1, AccGroupCount + 1>;
using TQuizTexts = IndexedArray<std::string, 1, QuizTypeCount>;

/// State names in alphabetical order; the index is the state index (1..50),
/// which is also the number of the state's flag and seal pictures.
extern const TArrayS States;
/// Capital of the state with the same index.
extern const TArrayS Capitals;
/// Inhabitants of each state, in millions: the estimates for the year PopulationYear.
extern const TPopulation Population;
inline constexpr int PopulationYear = 2016;
/// Year in which each state joined the Union.
extern const TAccYears AccYears;

/// Labels of the fifteen inhabitant groups; group j covers InhLimits[j]..InhLimits[j+1].
extern const TInhGroups InhGroups;
extern const TInhLimits InhLimits;

/// Labels of the twenty-one accession groups; group j covers the years above
/// AccLimits[j] up to and including AccLimits[j+1].
extern const TAccGroups AccGroups;
extern const TAccLimits AccLimits;

/// Title word and answer caption of each quiz type (1..6).
extern const TQuizTexts QuizTitles;
extern const TQuizTexts QuizItems;

} // namespace starspan
