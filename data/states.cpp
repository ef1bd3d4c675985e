// SPDX-License-Identifier: MIT
#include "states.h"

namespace starspan {

// Constant tables about the fifty states, visible to other sources because states.h declares them
// extern. States, Capitals, Population and AccYears run in parallel: index 31 gives New Mexico,
// Santa Fe, 2.081 and 1912, so an entry added, dropped or moved in one must be changed alike in
// the other three. The group labels go with limit tables one entry longer, and the two quiz text
// tables share the quiz type as index.
const TArrayS States {
    "Alabama",       "Alaska",      "Arizona",        "Arkansas",      "California",
    "Colorado",      "Connecticut", "Delaware",       "Florida",       "Georgia",
    "Hawaii",        "Idaho",       "Illinois",       "Indiana",       "Iowa",
    "Kansas",        "Kentucky",    "Louisiana",      "Maine",         "Maryland",
    "Massachusetts", "Michigan",    "Minnesota",      "Mississippi",   "Missouri",
    "Montana",       "Nebraska",    "Nevada",         "New Hampshire", "New Jersey",
    "New Mexico",    "New York",    "North Carolina", "North Dakota",  "Ohio",
    "Oklahoma",      "Oregon",      "Pennsylvania",   "Rhode Island",  "South Carolina",
    "South Dakota",  "Tennessee",   "Texas",          "Utah",          "Vermont",
    "Virginia",      "Washington",  "West Virginia",  "Wisconsin",     "Wyoming"
};

// Ordered by state, not by its own alphabet. The rows hold six names here and five in States, so
// compare by index, not by row: Santa Fe opens the sixth row and New Mexico the seventh, both at
// index 31.
const TArrayS Capitals {
    "Montgomery",     "Juneau",         "Phoenix",     "Little Rock", "Sacramento", "Denver",
    "Hartford",       "Dover",          "Tallahassee", "Atlanta",     "Honolulu",   "Boise",
    "Springfield",    "Indianapolis",   "Des Moines",  "Topeka",      "Frankfort",  "Baton Rouge",
    "Augusta",        "Annapolis",      "Boston",      "Lansing",     "Saint Paul", "Jackson",
    "Jefferson City", "Helena",         "Lincoln",     "Carson City", "Concord",    "Trenton",
    "Santa Fe",       "Albany",         "Raleigh",     "Bismarck",    "Columbus",   "Oklahoma City",
    "Salem",          "Harrisburg",     "Providence",  "Columbia",    "Pierre",     "Nashville",
    "Austin",         "Salt Lake City", "Montpelier",  "Richmond",    "Olympia",    "Charleston",
    "Madison",        "Cheyenne"
};

// In the same unit as InhLimits: 27.863 at index 43 (Texas) lies between 20 and 50, which is group
// 15.
const TPopulation Population { 4.863,  0.742,  6.931,  2.938, 39.25,  5.541,  3.576, 0.952,
                               20.612, 10.311, 1.429,  1.683, 12.802, 6.633,  3.135, 2.907,
                               4.437,  4.682,  1.331,  6.016, 6.812,  9.928,  5.52,  2.989,
                               6.093,  1.043,  1.907,  2.94,  1.335,  8.944,  2.081, 19.745,
                               10.147, 0.757,  11.614, 3.923, 4.093,  12.784, 1.052, 4.961,
                               0.865,  6.651,  27.863, 3.051, 0.625,  8.412,  7.288, 1.831,
                               5.779,  0.586 };

const TAccYears AccYears { 1819, 1959, 1912, 1836, 1850, 1876, 1788, 1787, 1845, 1788,
                           1959, 1890, 1818, 1816, 1846, 1861, 1792, 1812, 1820, 1788,
                           1788, 1837, 1858, 1817, 1821, 1889, 1867, 1864, 1788, 1787,
                           1912, 1788, 1789, 1889, 1803, 1907, 1859, 1787, 1790, 1788,
                           1889, 1796, 1845, 1896, 1791, 1788, 1889, 1863, 1848, 1890 };

const TInhGroups InhGroups { "less than 1 million", "  1 -   2 million", "  2 -   3 million",
                             "  3 -   4 million",   "  4 -   5 million", "  5 -   6 million",
                             "  6 -   7 million",   "  7 -   8 million", "  8 -   9 million",
                             "  9 - 10 million",    "10 - 11 million",   "11 - 12 million",
                             "12 - 15 million",     "15 - 20 million",   "over 20 million" };

const TInhLimits InhLimits { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 20, 50 };

// The labels name years that occur in AccYears, while the limits leave no gaps: a year 1800 would
// fall in group 6, labelled "1803". Changing a year can therefore call for a new label.
const TAccGroups AccGroups { "1787",      "1788",      "1789",      "1790-1792", "1796",
                             "1803",      "1812",      "1816-1819", "1820-1821", "1836-1837",
                             "1845-1846", "1848-1850", "1858-1861", "1863-1867", "1876",
                             "1889",      "1890",      "1896",      "1907",      "1912",
                             "1959" };

// For 1819, AccLimits[8] = 1812 is below it and AccLimits[9] = 1819 is not, so it is in group 8,
// "1816-1819". The leading 0 lets 1787 fall in group 1.
const TAccLimits AccLimits { 0,    1787, 1788, 1789, 1792, 1796, 1803, 1812, 1819, 1821, 1837,
                             1846, 1850, 1861, 1867, 1876, 1889, 1890, 1896, 1907, 1912, 1959 };

// Types 1 and 2 have the same texts here and in QuizItems, so only the index tells them apart.
const TQuizTexts QuizTitles { "Capitals",        "Capitals",    "Inhabitants",
                              "Accession years", "State flags", "State seals" };

const TQuizTexts QuizItems { "Capital",   "Capital",    "Inhabitants",
                             "Accession", "State flag", "State seal" };

} // namespace starspan
