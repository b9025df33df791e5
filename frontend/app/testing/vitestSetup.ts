// Component tests wait for answers of real stand-in processes; one second (the
// library's default) is too short on a machine that is also building.
import { configure } from "@testing-library/react";

configure({ asyncUtilTimeout: 10_000 });
