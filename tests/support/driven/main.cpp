// pelmora-driven: the app with its test driver, for the window tests and the
// benchmarks that drive it. Same arguments as pelmora; with PELMORA_TEST_DRIVER=1
// it reads the driver's requests on standard input (test_driver.cpp).
#include "app/run_app.hpp"
#include "support/driven/test_driver.hpp"
#include "support/driven/test_environment.hpp"

int main(int argc, char** argv) {
  if (!pelmora::driven::test_driver_asked()) return pelmora::app::run_app(argc, argv);
  pelmora::app::SubsystemSettings settings;
  pelmora::driven::apply_test_environment(settings.data_services);
  return pelmora::app::run_app(argc, argv, pelmora::driven::make_test_driver(), settings);
}
