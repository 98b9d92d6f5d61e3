// The texts of twinseam-join's usage and --help.
#pragma once

// The synopsis printed with a usage error.
const char* UsageText();

// The full text of --help.
const char* HelpText();
