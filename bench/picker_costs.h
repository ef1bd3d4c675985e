// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace starspan::bench {

/// The decode budget of one picture, as the decoder's work units are
/// calibrated: about 0.4 s.
inline constexpr double BudgetMs = 400;

/// Writes the hostile files into `folder` and registers one benchmark each:
/// a single LoadJpegFile of that file, whether it passes or is refused.
bool RegisterHostileBenchmarks(const QString &folder);

/// Prints every hostile file's time against the budget, the worst of each
/// coding (from the medians measured, in ms, by name, real or CPU), and times once a
/// showing of fifty of the worst and one of fifty legitimate large photographs.
void PrintHostileSummary(double (*median)(const char *name, bool cpu));

/// Lays out fifty 65500 x 64 pictures once, as a showing does, and prints the
/// peak and the lasting growth of the process's resident memory.
bool ReportThinShowingMemory(const QString &folder);

} // namespace starspan::bench
