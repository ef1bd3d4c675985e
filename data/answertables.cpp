// SPDX-License-Identifier: MIT
#include "answertables.h"

#include <utility>

namespace starspan {

StateFacts StateFacts::Defaults()
{
    return { Capitals, Population, InhGroups, InhLimits, AccYears, AccGroups, AccLimits };
}

void PrepareTables(const StateFacts &facts, AnswerTables &tables)
{
    // std::string's operator< compares bytes as unsigned chars, a prefix first:
    // no locale and no case folding.
    tables.aCapitals = facts.capitals;
    for (int i = 1; i <= StateCount - 1; ++i)
        for (int j = i; j <= StateCount; ++j)
            if (tables.aCapitals[j] < tables.aCapitals[i])
                std::swap(tables.aCapitals[i], tables.aCapitals[j]);

    tables.aInhGroups = facts.inhGroups;
    for (int i = 1; i <= StateCount; ++i) {
        const double figure = facts.population[i];
        std::string label;
        // Every group is tried, so a figure on a shared limit ends in the higher group.
        for (int j = 1; j <= InhGroupCount; ++j)
            if (facts.inhLimits[j] <= figure && figure <= facts.inhLimits[j + 1])
                label = facts.inhGroups[j];
        tables.aInhabitants[i] = label;
    }

    tables.aAccGroups = facts.accGroups;
    for (int i = 1; i <= StateCount; ++i) {
        const double year = facts.accYears[i];
        std::string label;
        for (int j = 1; j <= AccGroupCount; ++j)
            if (facts.accLimits[j] < year && year <= facts.accLimits[j + 1])
                label = facts.accGroups[j];
        tables.aAccessions[i] = label;
    }
}

AnswerTables PrepareTables()
{
    AnswerTables tables;
    PrepareTables(StateFacts::Defaults(), tables);
    return tables;
}

} // namespace starspan
