// SPDX-License-Identifier: MIT
#pragma once

#include "states.h"

namespace starspan {

/// The answer tables the quiz reads, built once from the state tables.
struct AnswerTables
{
    TArrayS aCapitals; ///< the fifty capitals, sorted byte-wise ascending
    TArrayS aInhabitants; ///< per state index: label of its inhabitant group, or ""
    TArrayS aAccessions; ///< per state index: label of its accession group, or ""
    TInhGroups aInhGroups;
    TAccGroups aAccGroups;
};

/// The inputs of PrepareTables. Defaults() gives the program's own tables;
/// tests replace single figures to reach cases the real tables do not hold.
struct StateFacts
{
    TArrayS capitals;
    TPopulation population;
    TInhGroups inhGroups;
    TInhLimits inhLimits;
    TAccYears accYears;
    TAccGroups accGroups;
    TAccLimits accLimits;

    [[nodiscard]] static StateFacts Defaults();
};

/// Builds the answer tables:
/// - aCapitals: the capitals sorted by exchange with plain byte-wise comparison;
/// - aInhabitants[i]: the label of the last inhabitant group whose closed range
///   holds the figure, so a figure on a shared limit lands in the higher group;
/// - aAccessions[i]: the label of the group whose half-open range (low, high] holds
///   the year.
/// A figure or year that no group takes keeps the empty label.
void PrepareTables(const StateFacts &facts, AnswerTables &tables);

/// PrepareTables on the program's own tables.
[[nodiscard]] AnswerTables PrepareTables();

} // namespace starspan
