/*
 * Hands the arguments to run_app and returns its result as the exit code.
 */
#include "app/run_app.hpp"

int main(int argc, char** argv) { return pelmora::app::run_app(argc, argv); }
