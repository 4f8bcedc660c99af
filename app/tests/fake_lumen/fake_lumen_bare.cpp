// An engine library that exports nothing: opening it works, every runtime export is missing.
