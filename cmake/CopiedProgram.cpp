// The only source of a program taken from another build instead of compiled
// (suite_take_unsanitized_programs in SuiteHelpers.cmake): its link step
// copies the program, so this is never linked nor run.
int main()
{
    return 1;
}
