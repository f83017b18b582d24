#pragma once
// Short names of functions for log lines and diagnostics, in the form the
// Microsoft compiler's __FUNCTION__ gives, made from the full signature
// that GCC's and Clang's __PRETTY_FUNCTION__ give.
#include <string>

// The function's qualified name followed by " (Line ", the line in decimal
// and ")": the name is the text between the last blank before the first "("
// and that "(" (from the start of the signature when no blank stands before
// it; up to the end when there is no "("). So "hx::ErrorID
// hx::InitializeManager()" and 146 give "hx::InitializeManager (Line 146)".
// A null signature reads as empty. Never fails; safe from any thread.
std::string MakeMSVCLikeFuncAndLine(const char* signature, int line);
