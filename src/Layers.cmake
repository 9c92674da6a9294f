# The layers of the library, lowest first, and the layers each may use.
# src/CMakeLists.txt builds one static library per layer from this table,
# and the layering test checks every include of src/ against it.
#
# A layer may span several folders, lowest first; a folder of it includes
# only its own and the ones before it. The log is one module of three: its
# records, lines and targets (logging), its file and debugger sinks
# (logfiles), the install log that owns them (installlog).
set(WQIM_LAYERS platform util xml log backend host)

set(WQIM_LAYER_platform_FOLDERS platform)
set(WQIM_LAYER_util_FOLDERS util)
set(WQIM_LAYER_xml_FOLDERS xml)
set(WQIM_LAYER_log_FOLDERS logging logfiles installlog)
set(WQIM_LAYER_backend_FOLDERS backend)
set(WQIM_LAYER_host_FOLDERS host)

set(WQIM_LAYER_platform_USES)
set(WQIM_LAYER_util_USES platform)
set(WQIM_LAYER_xml_USES util platform)
set(WQIM_LAYER_log_USES util platform)
set(WQIM_LAYER_backend_USES log xml util platform)
set(WQIM_LAYER_host_USES backend log xml util platform)
