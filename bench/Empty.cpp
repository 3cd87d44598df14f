// The empty C++ program: the heap the C++ runtime takes by itself.
int main() { return 0; }
