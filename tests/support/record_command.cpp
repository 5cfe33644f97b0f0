// Stands in for the command interpreter in the console test on Windows. The
// test names it in COMSPEC, so that system("cls") starts it as "<it> /c cls";
// it appends the arguments it was given, as one line, to the file named in
// TABFUNC_RECORD_TO.

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* const to = std::getenv("TABFUNC_RECORD_TO");
  if (to == nullptr) return 2;
  std::FILE* const f = std::fopen(to, "ab");
  if (f == nullptr) return 2;
  for (int i = 1; i < argc; ++i) std::fprintf(f, i > 1 ? " %s" : "%s", argv[i]);
  std::fputc('\n', f);
  return std::fclose(f) == 0 ? 0 : 2;
}
