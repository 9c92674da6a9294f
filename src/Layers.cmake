# The layers of the library, lowest first, and the layers each may use.
# src/CMakeLists.txt builds one static library per layer from this table,
# and the layering test checks every include of src/ against it.
set(WQIM_LAYERS platform util xml logging logfiles installlog backend host)

set(WQIM_LAYER_platform_FOLDERS platform)
set(WQIM_LAYER_util_FOLDERS util)
set(WQIM_LAYER_xml_FOLDERS xml)
set(WQIM_LAYER_logging_FOLDERS logging)
set(WQIM_LAYER_logfiles_FOLDERS logfiles)
set(WQIM_LAYER_installlog_FOLDERS installlog)
set(WQIM_LAYER_backend_FOLDERS backend)
set(WQIM_LAYER_host_FOLDERS host)

set(WQIM_LAYER_platform_USES)
set(WQIM_LAYER_util_USES platform)
set(WQIM_LAYER_xml_USES util platform)
set(WQIM_LAYER_logging_USES util platform)
set(WQIM_LAYER_logfiles_USES logging util platform)
set(WQIM_LAYER_installlog_USES logfiles logging util platform)
set(WQIM_LAYER_backend_USES installlog xml logging util platform)
set(WQIM_LAYER_host_USES backend installlog logfiles xml logging util platform)
