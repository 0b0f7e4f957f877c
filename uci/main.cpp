// Entry point. The command loop is not there yet: the program only starts and ends.
int main() { return 0; }
