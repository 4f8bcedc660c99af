# The order of the layers, lowest first: a layer links only layers on a line above its own; the
# layers of one line stand side by side and link none of each other. Configure stops on any other
# link, and on a layer this list does not name: a new layer takes its place here.
glowmere_layer_order(
  # What both programs link, and the engine's C interface.
  "glowmere_sha256 lumen_wire"
  # The engine stand-in: store <- engine <- abi (the library).
  lumen_store
  lumen_engine
  lumen_lib
  # The install helper: process identity <- platform <- core <- the code-signature verifier and the
  # transactions <- trust <- recovery <- entry <- the program.
  hoistwarden_process_identity
  hoistwarden_platform
  hoistwarden_core
  "hoistwarden_signature hoistwarden_transactions"
  hoistwarden_trust
  # The recovery layer, a layer a feature, lowest first (those of one line use none of each other):
  "hoistwarden_recovery_pipe_session hoistwarden_recovery_tasks hoistwarden_recovery_portable_store \
   hoistwarden_recovery_portable_endpoint"
  "hoistwarden_recovery_persistent_records hoistwarden_recovery_protected_host"
  hoistwarden_recovery_checks
  hoistwarden_recovery_resolution
  hoistwarden_recovery_portable_recovery
  hoistwarden_recovery_prepared_transactions
  hoistwarden_recovery_authorization
  hoistwarden_entry
  hoistwarden
  # The runner, on the helper's platform and core: channel <- system <- the updater plugin.
  glowmere_runner_channel
  glowmere_runner_system
  glowmere_runner
  # The application: logging <- bridge <- kit.
  glowmere_logging
  glowmere_bridge
  glowmere_kit
  # The update client, on the kit: core <- io and channel (on the runner's) <- client <- install <-
  # controller <- ui.
  glowmere_update_core
  "glowmere_update_io glowmere_update_channel"
  glowmere_update_client
  glowmere_update_install
  glowmere_update_controller
  glowmere_update_ui
  # On the kit, side by side: the editors, onboarding, the pages' common files, the Devices tab.
  "glowmere_editors glowmere_onboarding glowmere_pages_common glowmere_pages_fixture_devices"
  # The pages.
  "glowmere_editing_pattern glowmere_effect_mix_panes glowmere_pages_fixtures"
  "glowmere_library_editors glowmere_effect_mix_editor glowmere_scene_editor"
  "glowmere_effect_editor glowmere_pages_scenes"
  "glowmere_pages_library glowmere_pages_midi glowmere_pages_about"
  glowmere_pages_settings
  # The frame on them all, and beside it the executable signer (on the runner and the helper's
  # code-signature verifier).
  "glowmere_frame glowmere_executable_signer"
  # The program, on the frame and the signer.
  "glowmere-app glowmere-app-next")
