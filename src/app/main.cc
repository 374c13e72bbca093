#include "app/run.h"
#include "app/urls_mode.h"

int main(int argc, char** argv) {
  if (app::WantsUrlsMode(argc, argv)) app::RunUrlsMode(argc, argv);
  app::Run(argc, argv);
}
