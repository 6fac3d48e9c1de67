#pragma once

#include <string>

#include "support/test_support.h"

// Stand-ins for the helpers of password protection and unlocking.
namespace zarvo::test {

// What Python prints when the script cannot import pikepdf.
inline const std::string kNoPikepdfError =
    "Traceback (most recent call last):\n  File \"<string>\", line 8, in <module>\n"
    "ModuleNotFoundError: No module named 'pikepdf'\n";

// An interpreter without pikepdf: prints kNoPikepdfError and fails.
std::string python_reporting_no_pikepdf(const Scratch& scratch);

// A program that writes the command lines of every process it can see to
// `log` (one line each, arguments separated by spaces), then runs `program`
// with its own arguments and standard input.
std::string process_list_spy(const Scratch& scratch, const std::string& name, const std::string& log,
                             const std::string& program);

}  // namespace zarvo::test
