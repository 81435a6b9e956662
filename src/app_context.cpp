#include "app_context.hpp"

namespace quorvantel {

shell::AppConfig build_app_context() {
  shell::WindowSpec main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Quorvantel";
  main.inner_size = {960, 680};
  main.center = true;
  main.visible = false;
  return {std::string(kIdentifier), {std::move(main)}};
}

}  // namespace quorvantel
