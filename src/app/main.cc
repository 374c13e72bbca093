#include "app/run.h"

int main(int argc, char** argv) { app::Run(argc, argv); }
