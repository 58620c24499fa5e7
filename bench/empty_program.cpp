/* The whole-process benchmark's baseline (process_bench.cpp): a program that does nothing, so
 * that what it costs is what starting and ending a process costs on the machine. */
int main() { return 0; }
