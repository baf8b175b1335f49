// Entry point of the program; the application frame is built in app/.
int main() { return 0; }
