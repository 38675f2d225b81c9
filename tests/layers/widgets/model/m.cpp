// Returns the constant 1; it takes no input, keeps no state.
int ModelValue() { return 1; }
